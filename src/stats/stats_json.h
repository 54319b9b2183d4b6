#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel {

// A node of a statistics document: an object with members in the order they were set, an
// array, a string or an integer. Its text is the exact form the server and "stats.json" hold:
// no line breaks, ", " between members and elements, "[ " and " ]" around array elements.
class StatsJson {
  public:
    enum class Kind : std::uint8_t { Object, Array, String, Number };
    struct Member;

    // Constructors and copies are defined once Member is complete.
    static StatsJson object();
    static StatsJson array();
    StatsJson(std::string text);
    StatsJson(const char* text);
    StatsJson(std::int64_t number);
    StatsJson(int number);
    StatsJson(const StatsJson& other);
    StatsJson(StatsJson&& other) noexcept;
    StatsJson& operator=(const StatsJson& other);
    StatsJson& operator=(StatsJson&& other) noexcept;
    ~StatsJson();

    Kind kind() const { return kind_; }
    // Replaces the value of an existing member where it stands, or appends a new one.
    void set(std::string_view key, StatsJson value);
    // Appends an element to an array.
    void add(StatsJson value);
    // Room for `count` members or elements.
    void reserve(std::size_t count);
    // The member named `key`, or null.
    const StatsJson* find(std::string_view key) const;
    const std::vector<Member>& children() const { return children_; }
    const std::string& string() const { return text_; }
    std::int64_t number() const { return number_; }

    std::string text() const;
    void appendText(std::string& out) const;

  private:
    explicit StatsJson(Kind kind);

    Kind kind_;
    std::string text_;
    std::int64_t number_ = 0;
    std::vector<Member> children_;
};

struct StatsJson::Member {
    Member(std::string_view key_, StatsJson&& value_) : key(key_), value(std::move(value_)) {}

    std::string key;
    StatsJson value;
};

inline StatsJson::StatsJson(Kind kind) : kind_(kind) {}
inline StatsJson StatsJson::object() {
    return StatsJson(Kind::Object);
}
inline StatsJson StatsJson::array() {
    return StatsJson(Kind::Array);
}
inline StatsJson::StatsJson(const char* text) : StatsJson(std::string(text)) {}
inline StatsJson::StatsJson(int number) : StatsJson(static_cast<std::int64_t>(number)) {}
inline StatsJson::StatsJson(const StatsJson& other) = default;
inline StatsJson::StatsJson(StatsJson&& other) noexcept = default;
inline StatsJson& StatsJson::operator=(const StatsJson& other) = default;
inline StatsJson& StatsJson::operator=(StatsJson&& other) noexcept = default;
inline StatsJson::~StatsJson() = default;

// `text` in double quotes with the escapes of the statistics documents (\" \\ \n \r \t \b \f).
// Other control characters become \u00XX and bytes that are not UTF-8 become U+FFFD, so that
// every document stays valid UTF-8 JSON the server can read.
void appendQuoted(std::string& out, std::string_view text);

}  // namespace korvel
