#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kb {

class FileWriter;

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
// interface choices and the time stamps of the server checks. The whole file is replaced
// atomically, so a crash leaves the old or the new file and never a torn one. With a writer
// (the game's), the changes made during one frame step are written together when the step ends,
// off the frame thread (FileWriter says when they are on disk); without one, every change is
// written at once. When the file cannot be written the in-memory values stay in force for the
// run (logged).
class PropertyBag {
  public:
    // Points the bag at "<documentsDir>/s.cfg" (creating the directory if needed) and loads the
    // file when it exists. Later writes go through `writer` when given. Returns the bag itself.
    PropertyBag& init(const std::filesystem::path& documentsDir,
                      std::shared_ptr<FileWriter> writer = {});

    // Stores `value` under `key` (no value removes the key) and saves the file (with a writer:
    // at the end of the step, and only when its contents changed). A key holding
    // "=" or a line feed, or a text value holding either, cannot be written faithfully: it is
    // refused with a log line and nothing changes.
    void setProperty(std::string_view key, std::optional<PropertyValue> value);

    // The value under `key`. When the key is absent it is first set to `defaultValue`, one more
    // change saved with the others of the step. The text "true"/"false" reads as a boolean;
    // anything else comes back as held; nothing when the key stays absent.
    std::optional<PropertyValue> getProperty(std::string_view key,
                                             std::optional<PropertyValue> defaultValue = {});

    // Drops `key` from memory only; the file keeps its line until the next save.
    void removeProperty(std::string_view key);

    // Rewrites the file from memory, one "key=value" line per entry, and returns once it is on
    // disk (with a writer, it waits for the writer to drain): the explicit flush for a change
    // that must survive a killed process. Returns false (logged) when the file could not be
    // written; the previous file is then left as it was.
    bool SaveToFile();

    // Loads every usable line of the file into memory, then has the file rewritten once (like
    // a change) when it does not hold exactly the loaded pairs. A file that cannot be read loads
    // nothing and is left alone.
    void GetFromFile();

    // Where the file lies; empty before init().
    const std::filesystem::path& path() const { return path_; }

  private:
    std::string contents() const;
    // Saves a change: staged with the writer, else written at once.
    void changed();

    std::filesystem::path path_;
    std::map<std::string, PropertyValue, std::less<>> values_;
    std::shared_ptr<FileWriter> writer_;
    // What the file holds, or will once the writer is done: a save of the same is skipped.
    std::optional<std::string> saved_;
};

}  // namespace kb
