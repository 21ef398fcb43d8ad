#include "toolkit/text_layout.h"

#include "frame/game.h"

namespace kb {

std::vector<std::string> breakLines(const std::string& text, double, const LineMeasure&) {
    return text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text};
}

NodePtr autoWrappedText(Game&, const std::string& text, const std::string&, double, Color,
                        std::optional<double>, bool, std::optional<double>) {
    if (text.empty()) return nullptr;
    return newGroup();
}

NodePtr wrappedBoxedText(Game&, const std::string& text, const std::string&, double, Color,
                         std::optional<double>, bool, std::optional<double>, Color) {
    if (text.empty()) return nullptr;
    return newGroup();
}

NodePtr boxedText(Game&, const std::string&, const std::string&, double, Color, Color, double,
                  double, std::optional<double>) {
    return newGroup();
}

}  // namespace kb
