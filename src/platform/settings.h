#pragma once

#include <string>
#include <string_view>

namespace korvel {

// Persistent key-value settings ("PermissionsDone", "firstTime"). A value keeps the type it
// was set with; reading it as another type gives the default.
class Settings {
  public:
    virtual ~Settings() = default;

    virtual int getInt(std::string_view key, int defaultValue = 0) const = 0;
    virtual float getFloat(std::string_view key, float defaultValue = 0.0f) const = 0;
    virtual std::string getString(std::string_view key, std::string defaultValue = {}) const = 0;
    virtual void setInt(std::string_view key, int value) = 0;
    virtual void setFloat(std::string_view key, float value) = 0;
    virtual void setString(std::string_view key, std::string value) = 0;
    virtual bool hasKey(std::string_view key) const = 0;
    virtual void deleteKey(std::string_view key) = 0;
    virtual void deleteAll() = 0;
    // Writes the values to storage now. Returns false (and logs) when that failed.
    virtual bool save() = 0;
};

}  // namespace korvel
