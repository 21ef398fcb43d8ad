#pragma once

// The form every content tool's report shares.

#include <string>
#include <utility>

namespace kb {

inline const std::string kReportHyphens(46, '-');
inline const std::string kReportUnderscores(47, '_');

// A report is a list of lines, each written after a line break, so it starts with an empty
// line; printToFile adds the final line break.
class Report {
  public:
    void add(std::string line) { text_ += '\n' + std::move(line); }
    void heading(const std::string& title) {
        add(kReportHyphens);
        add(title);
        add(kReportUnderscores);
        add("");
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace kb
