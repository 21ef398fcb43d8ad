#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

// The highest alpha (0–255) along the picture's outermost rows and columns, or -1 when the
// file cannot be read.
int edgeAlpha(const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return -1;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return -1;
    int most = 0;
    auto alphaAt = [s](int x, int y) {
        return static_cast<const Uint8*>(s->pixels)[y * s->pitch + x * 4 + 3];
    };
    for (int x = 0; x < s->w; ++x) most = std::max({most, +alphaAt(x, 0), +alphaAt(x, s->h - 1)});
    for (int y = 0; y < s->h; ++y) most = std::max({most, +alphaAt(0, y), +alphaAt(s->w - 1, y)});
    SDL_FreeSurface(s);
    return most;
}

// Every uncompressed twin ("<name>.bmp", read instead of its PNG) must show exactly the PNG's
// pixels, or a redrawn picture would greet players in its old form; the launch images have one.
TEST(ImageAssets, EveryUncompressedTwinShowsThePixelsOfItsPng) {
    auto pixels = [](const std::filesystem::path& file) {
        std::vector<Uint32> out;
        SDL_Surface* raw = IMG_Load(file.string().c_str());
        EXPECT_NE(raw, nullptr) << file << ": " << IMG_GetError();
        if (!raw) return out;
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                              y * s->pitch);
            out.insert(out.end(), row, row + s->w);
        }
        SDL_FreeSurface(s);
        return out;
    };
    std::vector<std::string> twins;
    for (const auto& e : std::filesystem::recursive_directory_iterator(KELLABY_ASSETS_DIR)) {
        if (e.path().extension() != ".bmp") continue;
        twins.push_back(e.path().filename().string());
        const auto png = std::filesystem::path(e.path()).replace_extension(".png");
        ASSERT_TRUE(std::filesystem::exists(png)) << e.path() << " has no PNG";
        const auto twin = pixels(e.path());
        EXPECT_FALSE(twin.empty());
        EXPECT_TRUE(twin == pixels(png)) << e.path() << " differs from its PNG";
    }
    for (const char* launch : {"Default-568h@2x.bmp", "Default.bmp"})
        EXPECT_NE(std::find(twins.begin(), twins.end(), launch), twins.end()) << launch;
}

TEST(ImageAssets, SoundSwitchIsDrawnWholeWithItsShadowInsideThePicture) {
    // A shadow or lip that reaches an edge is cut off there in a straight line.
    for (const char* name : {"settings_sound_on.png", "settings_sound_off.png"}) {
        const int alpha = edgeAlpha(std::string(KELLABY_ASSETS_DIR) + "/images/" + name);
        ASSERT_GE(alpha, 0) << name << " cannot be read";
        EXPECT_LE(alpha, 2) << name << " is cut off at an edge";
    }
}

}  // namespace
}  // namespace kb
