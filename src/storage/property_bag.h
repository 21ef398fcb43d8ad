#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kb {

// One value of the settings file: text, a boolean or a number. Values set during a run keep
// their type; values loaded from the file are text ("true"/"false" read back as booleans).
class PropertyValue {
  public:
    PropertyValue(std::string text) : value_(std::move(text)) {}
    PropertyValue(std::string_view text) : value_(std::string(text)) {}
    PropertyValue(const char* text) : value_(std::string(text)) {}
    PropertyValue(bool flag) : value_(flag) {}
    PropertyValue(int number) : value_(static_cast<double>(number)) {}
    PropertyValue(long number) : value_(static_cast<double>(number)) {}
    PropertyValue(long long number) : value_(static_cast<double>(number)) {}
    PropertyValue(double number) : value_(number) {}

    bool isText() const { return std::holds_alternative<std::string>(value_); }
    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isNumber() const { return std::holds_alternative<double>(value_); }

    // The text, or nothing when the value is a boolean or a number.
    std::optional<std::string> text() const;
    // The boolean, or nothing when the value is text or a number.
    std::optional<bool> boolean() const;
    // The number, or a text written as a plain decimal number ("17", "-2.5"); nothing otherwise.
    std::optional<double> number() const;
    // number() when it is a whole number that fits 64 bits (time stamps); nothing otherwise.
    std::optional<std::int64_t> wholeNumber() const;

    // The form written to the file: "true"/"false", the shortest decimal form of a number
    // (whole numbers without a decimal point), or the text unchanged.
    std::string fileText() const;

    bool operator==(const PropertyValue&) const = default;

  private:
    std::variant<std::string, bool, double> value_;
};

// The settings file "s.cfg" in the documents directory: key=value lines holding the player's
// interface choices and the time stamps of the server checks. Every change is written at once,
// by replacing the whole file, so a crash leaves the old or the new file and never a torn one.
// When the file cannot be written the in-memory values stay in force for the run (logged).
class PropertyBag {
  public:
    // Points the bag at "<documentsDir>/s.cfg" (creating the directory if needed) and loads the
    // file when it exists. Returns the bag itself.
    PropertyBag& init(const std::filesystem::path& documentsDir);

    // Stores `value` under `key` (no value removes the key) and rewrites the file. A key holding
    // "=" or a line feed, or a text value holding either, cannot be written faithfully: it is
    // refused with a log line and nothing changes.
    void setProperty(std::string_view key, std::optional<PropertyValue> value);

    // The value under `key`. When the key is absent it is first set to `defaultValue` (which
    // rewrites the file even without a default). The text "true"/"false" reads as a boolean;
    // anything else comes back as held; nothing when the key stays absent.
    std::optional<PropertyValue> getProperty(std::string_view key,
                                             std::optional<PropertyValue> defaultValue = {});

    // Drops `key` from memory only; the file keeps its line until the next save.
    void removeProperty(std::string_view key);

    // Rewrites the file from memory, one "key=value" line per entry. Returns false (logged) when
    // the file could not be written; the previous file is then left as it was.
    bool SaveToFile();

    // Loads every usable line of the file into memory, then rewrites the file once so that it
    // holds exactly the loaded pairs. A file that cannot be read loads nothing and is left alone.
    void GetFromFile();

    // Where the file lies; empty before init().
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::map<std::string, PropertyValue, std::less<>> values_;
};

}  // namespace kb
