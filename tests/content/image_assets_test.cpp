#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/runtime.h"

namespace kb {
namespace {

struct ListedImage {
    std::string path;
    int pixelW, pixelH;
};

// The interface images with their pixel sizes, as the art pipeline lists them.
std::vector<ListedImage> listedImages() {
    std::ifstream in(std::string(KELLABY_SOURCE_DIR) + "/assets-src/ui/IMAGES.md");
    std::vector<ListedImage> out;
    std::regex row(R"(^\| `([^`]+)`([^|]*)\|[^|]*\| (\d+) × (\d+) \|)");
    // "(a, b c, d)": one file per item, named after the item's first word.
    std::regex codes(R"(\(([a-z]+( [a-z]+)?(, [a-z]+( [a-z]+)?)+)\))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        std::string path = m[1];
        int w = std::stoi(m[3]), h = std::stoi(m[4]);
        std::string extra = m[2];
        std::smatch c;
        if (path.find('<') != std::string::npos && std::regex_search(extra, c, codes)) {
            std::stringstream list(c[1].str());
            for (std::string item; std::getline(list, item, ',');) {
                std::stringstream words(item);
                std::string first;
                words >> first;
                std::string p = path;
                p.replace(p.find('<'), p.find('>') - p.find('<') + 1, first);
                out.push_back({p, w, h});
            }
        } else {
            out.push_back({path, w, h});
        }
    }
    return out;
}

TEST(ImageAssets, EveryListedImageExistsLoadsAndHasItsSize) {
    auto images = listedImages();
    ASSERT_GT(images.size(), 50u) << "the image list could not be read";
    RuntimeConfig rc;
    rc.headless = true;
    rc.assetDir = KELLABY_ASSETS_DIR;
    auto rt = Runtime::create(rc);
    ASSERT_TRUE(rt);
    for (const auto& img : images) {
        auto info = rt->resources().image(img.path);
        ASSERT_TRUE(info.has_value()) << img.path << " cannot be loaded";
        EXPECT_EQ(info->pixelW, img.pixelW) << img.path;
        EXPECT_EQ(info->pixelH, img.pixelH) << img.path;
    }
}

}  // namespace
}  // namespace kb
