/*
 * Keeps settings in memory and mirrors them to s.cfg as key=value lines. init() comes first, since
 * it sets the path that saving needs, and it loads a file that exists already. setProperty() and a
 * finished load both end in changed(), which stages the text with the FileWriter or, without one,
 * writes it at once through SaveToFile(). With a writer, `saved_` holds the text last handed over,
 * so an unchanged bag costs no write. Values loaded from the file are texts, which the
 * PropertyValue getters convert when asked.
 */
#include "storage/property_bag.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_writer.h"
#include "platform/log.h"

namespace kb {

namespace {

// Accepts only what the file itself writes for numbers: an optional minus, digits, an optional
// fraction and an optional exponent. strtod alone would also take spaces, "inf" and hex.
bool looksDecimal(std::string_view text) {
    std::size_t i = 0;
    // Steps over a run of digits and tells whether there was at least one.
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    const bool whole = digits();
    bool fraction = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = digits();
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." and "-" do not.
    if (!whole && !fraction) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (!digits()) return false;
    }
    // Anything left over fails here, such as the "px" of "12px" or the second point of "1.2.3".
    return i == text.size();
}

std::string shortestDecimal(double number) {
    // Read back from the file, these words are texts that looksDecimal() refuses, so number() then
    // gives nothing.
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    // Catches negative zero too, which "%.0f" would write as "-0".
    if (number == 0) return "0";
    char buffer[64];
    // Whole numbers are written out in full, where "%g" could turn 100000 into "1e+05". The limit
    // keeps them to 21 digits, well within the buffer.
    if (number == std::trunc(number) && std::fabs(number) < 1e21) {
        std::snprintf(buffer, sizeof buffer, "%.0f", number);
        return buffer;
    }
    // Takes the fewest digits that read back as the same double: 0.1 stops at precision 1. 17
    // significant digits are enough for every finite double, so the last try always fits.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, number);
        if (std::strtod(buffer, nullptr) == number) break;
    }
    return buffer;
}

bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xe0) {
            length = 3;
            code = lead & 0x0f;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0x80) {
            return false;
        }
        // Leads from 0xf5 up came in through the three-byte branch and are refused here, as is a
        // sequence that the end of the text cuts short.
        if (lead >= 0xf5 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        // An overlong form spells a code in more bytes than it needs: e0 80 af decodes to 0x2f,
        // below 0x800. Two-byte ones cannot get this far, as leads 0xc0 and 0xc1 are refused
        // above. The last test drops the surrogates, such as ed a0 80 for 0xd800.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

// GetFromFile() ends a value at its second '=' and a line at the line feed, so a text "b=c" would
// come back as "b".
bool writable(std::string_view text) {
    return text.find('=') == std::string_view::npos && text.find('\n') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> PropertyValue::text() const {
    if (const auto* held = std::get_if<std::string>(&value_)) return *held;
    return std::nullopt;
}

std::optional<bool> PropertyValue::boolean() const {
    if (const auto* held = std::get_if<bool>(&value_)) return *held;
    return std::nullopt;
}

std::optional<double> PropertyValue::number() const {
    if (const auto* held = std::get_if<double>(&value_)) return *held;
    if (const auto* held = std::get_if<std::string>(&value_); held && looksDecimal(*held)) {
        const double parsed = std::strtod(held->c_str(), nullptr);
        // Text can look decimal and still overflow: "1e999" parses to infinity and counts as no
        // number.
        if (std::isfinite(parsed)) return parsed;
    }
    return std::nullopt;
}

std::optional<std::int64_t> PropertyValue::wholeNumber() const {
    // Whole-number text is read exactly, not through a double, so large values stay exact.
    if (const auto* held = std::get_if<std::string>(&value_)) {
        std::int64_t parsed = 0;
        const char* end = held->data() + held->size();
        const auto [next, error] = std::from_chars(held->data(), end, parsed);
        // Text such as "1e3" or "12.0" is not used up by from_chars and goes on to number(),
        // giving 1000 and 12. 9007199254740993 is taken here, where a double would round it to
        // 9007199254740992.
        if (error == std::errc() && next == end) return parsed;
    }
    const auto value = number();
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!value || *value != std::trunc(*value) || *value >= 9223372036854775808.0 ||
        *value < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

std::string PropertyValue::fileText() const {
    if (const auto* held = std::get_if<std::string>(&value_)) return *held;
    if (const auto* held = std::get_if<bool>(&value_)) return *held ? "true" : "false";
    return shortestDecimal(std::get<double>(value_));
}

PropertyBag& PropertyBag::init(const std::filesystem::path& documentsDir,
                               std::shared_ptr<FileWriter> writer) {
    // Set before the load below, because GetFromFile() and changed() choose their way of saving by
    // it.
    writer_ = std::move(writer);
    std::error_code error;
    std::filesystem::create_directories(documentsDir, error);
    // A failure is only logged: the bag still works in memory, and a later save reports its own
    // failure.
    if (error) {
        logLine("settings: cannot create " + documentsDir.string() + " (" + error.message() + ")");
    }
    path_ = documentsDir / "s.cfg";
    std::error_code ignored;
    if (std::filesystem::exists(path_, ignored)) GetFromFile();
    return *this;
}

// No value means erase. A refused key or text leaves the earlier value in place and saves nothing.
void PropertyBag::setProperty(std::string_view key, std::optional<PropertyValue> value) {
    if (!writable(key) || (value && value->isText() && !writable(*value->text()))) {
        logLine("settings: refused to store \"" + std::string(key) +
                "\": keys and texts cannot hold '=' or a line feed");
        return;
    }
    if (value) {
        values_.insert_or_assign(std::string(key), std::move(*value));
    } else if (const auto found = values_.find(key); found != values_.end()) {
        values_.erase(found);
    }
    changed();
}

std::optional<PropertyValue> PropertyBag::getProperty(std::string_view key,
                                                      std::optional<PropertyValue> defaultValue) {
    // A missing key takes the default into the bag, so a mere read can cause a save. If the
    // default is absent or refused, the second look finds nothing and the caller gets nothing.
    if (values_.find(key) == values_.end()) setProperty(key, std::move(defaultValue));
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // Booleans come back from the file as the words fileText() wrote, so these two texts are given
    // out as booleans, even when they were set as text.
    if (const auto text = found->second.text()) {
        if (*text == "true") return PropertyValue(true);
        if (*text == "false") return PropertyValue(false);
    }
    return found->second;
}

// Changes the bag in memory only; the file follows at the next save, whereas setProperty() without
// a value starts one itself.
void PropertyBag::removeProperty(std::string_view key) {
    if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
}

std::string PropertyBag::contents() const {
    std::string text;
    for (const auto& [key, value] : values_) {
        text += key;
        text += '=';
        text += value.fileText();
        text += '\n';
    }
    return text;
}

void PropertyBag::changed() {
    if (!writer_) {
        SaveToFile();
        return;
    }
    if (path_.empty()) {
        logLine("settings: not saved, the settings file has no place yet");
        return;
    }
    std::string text = contents();
    if (saved_ == text) return;
    // Copied before the text is moved into the writer on the next line.
    saved_ = text;
    writer_->stage(path_, std::move(text));
}

bool PropertyBag::SaveToFile() {
    if (path_.empty()) {
        logLine("settings: not saved, the settings file has no place yet");
        return false;
    }
    std::string text = contents();
    bool written = false;
    if (writer_) {
        saved_ = text;
        // The callback writes to a local by reference and the result is read after drain(), so the
        // two calls belong together in this order.
        writer_->write(path_, std::move(text), [&written](bool ok) { written = ok; });
        writer_->drain();
    } else {
        written = writeFileAtomically(path_, text);
    }
    if (written) return true;
    // Forgetting the text lets the next changed() stage it again, even if the contents are the
    // same.
    saved_.reset();
    logLine("settings: could not save " + path_.string() + "; the changes hold for this run");
    return false;
}

// Merges the file over what the bag holds: keys the file lacks stay, and of repeated keys the last
// line wins. An unreadable file returns before changed(), so the load does not write over it.
void PropertyBag::GetFromFile() {
    const auto contents = readWholeFile(path_);
    if (!contents) {
        logLine("settings: could not read " + path_.string() + "; nothing loaded");
        return;
    }
    std::string_view rest = *contents;
    int lineNumber = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        if (line.empty()) continue;
        if (!validUtf8(line)) {
            // The bytes are kept as they are: the reader of the key decides what it can use.
            logLine("settings: line " + std::to_string(lineNumber) + " of " + path_.string() +
                    " is not valid UTF-8");
        }
        const std::size_t firstSplit = line.find('=');
        const std::string_view key = line.substr(0, firstSplit);
        // The size test matters only for a line that is a lone "=". A line "k=" goes on and stores
        // an empty text, unlike "k", which clears.
        if (firstSplit == std::string_view::npos || line.size() == 1) {
            // A key without a value clears what an earlier line gave it.
            if (const auto found = values_.find(key); found != values_.end()) values_.erase(found);
            continue;
        }
        std::string_view value = line.substr(firstSplit + 1);
        value = value.substr(0, value.find('='));
        values_.insert_or_assign(std::string(key), PropertyValue(value));
    }
    // The file as read counts as saved, so an exact file is not rewritten.
    if (writer_) saved_ = *contents;
    // Brings a file in another form, with repeated keys or blank lines for example, into the form
    // contents() writes.
    changed();
}

}  // namespace kb
