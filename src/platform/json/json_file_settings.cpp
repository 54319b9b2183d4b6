/*
 * Keeps settings in one in-memory JSON object that is loaded at construction and answers the
 * reads. Setters and deletions change only that object and raise dirty_; save writes the whole
 * object out and lowers the flag. The destructor saves while the flag is still up, so a failed
 * save gets another try there. Getters demand a matching stored type and otherwise return the
 * caller's default.
 */
#include "platform/json/json_file_settings.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "platform/files.h"

namespace korvel {

struct JsonFileSettings::Values {
    nlohmann::json object = nlohmann::json::object();
};

namespace {

nlohmann::json loadObject(const std::filesystem::path& file) {
    // A lookup error lands in ec instead of throwing and counts as a missing file, without a
    // warning.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return nlohmann::json::object();
    const auto text = readFileText(file);
    if (!text) {
        log::warning("Settings file " + file.string() + " cannot be read; starting empty");
        return nlohmann::json::object();
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, tested below
    // together with valid JSON that is not an object, such as [1].
    nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        log::warning("Settings file " + file.string() + " is corrupt; starting empty");
        return nlohmann::json::object();
    }
    // Values of types that no setter writes are ignored.
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : parsed.items()) {
        if (value.is_number_integer() || value.is_number_float() || value.is_string()) {
            values[key] = value;
        }
    }
    return values;
}

}  // namespace

JsonFileSettings::JsonFileSettings(std::filesystem::path file)
    : file_(std::move(file)), values_(std::make_unique<Values>()) {
    values_->object = loadObject(file_);
}

JsonFileSettings::~JsonFileSettings() {
    if (dirty_)
        save();
}

int JsonFileSettings::getInt(std::string_view key, int defaultValue) const {
    const auto it = values_->object.find(key);
    if (it == values_->object.end() || !it->is_number_integer())
        return defaultValue;
    const auto value = it->get<std::int64_t>();
    // A stored 3000000000 does not fit an int and yields the default rather than a truncated
    // number.
    if (value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

float JsonFileSettings::getFloat(std::string_view key, float defaultValue) const {
    const auto it = values_->object.find(key);
    // An integer in the file, such as 2, does not count as a float; a value from setFloat does,
    // since 2.0 is dumped with its decimal point.
    if (it == values_->object.end() || !it->is_number_float())
        return defaultValue;
    return it->get<float>();
}

std::string JsonFileSettings::getString(std::string_view key, std::string defaultValue) const {
    const auto it = values_->object.find(key);
    if (it == values_->object.end() || !it->is_string())
        return defaultValue;
    return it->get<std::string>();
}

void JsonFileSettings::setInt(std::string_view key, int value) {
    values_->object[std::string(key)] = value;
    dirty_ = true;
}

void JsonFileSettings::setFloat(std::string_view key, float value) {
    values_->object[std::string(key)] = static_cast<double>(value);
    dirty_ = true;
}

void JsonFileSettings::setString(std::string_view key, std::string value) {
    values_->object[std::string(key)] = std::move(value);
    dirty_ = true;
}

// True whatever the stored type, so a getter for another type can still return its default.
bool JsonFileSettings::hasKey(std::string_view key) const {
    return values_->object.contains(key);
}

void JsonFileSettings::deleteKey(std::string_view key) {
    if (values_->object.erase(std::string(key)) > 0)
        dirty_ = true;
}

void JsonFileSettings::deleteAll() {
    values_->object = nlohmann::json::object();
    dirty_ = true;
}

bool JsonFileSettings::save() {
    std::error_code ec;
    if (file_.has_parent_path())
        std::filesystem::create_directories(file_.parent_path(), ec);
    // Invalid UTF-8 in a string value is replaced rather than failing the whole save.
    const std::string text =
        values_->object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!writeFileAtomic(file_, text))
        return false;
    // Reached only after a successful write, so a failure leaves the changes marked as unsaved.
    dirty_ = false;
    return true;
}

}  // namespace korvel
