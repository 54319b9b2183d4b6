#pragma once

#include <filesystem>
#include <memory>

#include "platform/settings.h"

namespace korvel {

// Settings kept in one JSON object file, replaced atomically at every save. A missing file is
// an empty store; an unreadable or corrupt one is logged and treated as empty. Unsaved changes
// are saved when the store is destroyed.
class JsonFileSettings : public Settings {
  public:
    explicit JsonFileSettings(std::filesystem::path file);
    ~JsonFileSettings() override;
    JsonFileSettings(const JsonFileSettings&) = delete;
    JsonFileSettings& operator=(const JsonFileSettings&) = delete;

    int getInt(std::string_view key, int defaultValue = 0) const override;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const override;
    std::string getString(std::string_view key, std::string defaultValue = {}) const override;
    void setInt(std::string_view key, int value) override;
    void setFloat(std::string_view key, float value) override;
    void setString(std::string_view key, std::string value) override;
    bool hasKey(std::string_view key) const override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;
    bool save() override;

    const std::filesystem::path& file() const { return file_; }

  private:
    struct Values;

    std::filesystem::path file_;
    std::unique_ptr<Values> values_;
    bool dirty_ = false;
};

}  // namespace korvel
