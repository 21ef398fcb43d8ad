#pragma once

// The two photos of the question screen in their tilted frames, the zoom that shows one
// enlarged with its credit, and the dimming plate behind a zoomed photo.

#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scheduler.h"

namespace kb {

struct Game;
class QuestionScreen;
struct CreditEntry;
using PhotoCredit = CreditEntry;

// One framed photo: frame, photo and credit panel, zoomed as a whole. Owned by the screen.
class PhotoFrame : public Node {
  public:
    PhotoFrame() : Node(Kind::Group) {}
    int number = 1;
    double homeX = 0, homeY = 0, homeRotation = 0;
    bool zoomed = false;
    NodeRef photo, credit;
    TweenId zoomTween = 0, creditTween = 0;
    // The puzzle's own photo while it is decoded; going with the frame drops its answer.
    PictureCall photoCall;
};

// The credit line: "© " + name + " - " + site, with "Photoname" and "Photosite" in place of a
// missing name or site; the name's trailing blanks are left out, so one space stands before the
// dash.
std::string creditText(const PhotoCredit* credit);

// Builds the dimming plate and both photos into the screen (bottom of its stacking order).
// Frame 1 is tilted by a random whole −6..0 degrees, frame 2 by 0..6. Each puzzle photo is
// asked for through Resources::requestPicture (its header checked, decoded once, capped to
// its zoomed size) and shown when the answer arrives; until then, and while the file is still
// being fetched (Game::services.lateAssets), the frame is empty with a small spinner. A photo
// decoded before shows at once; one that could not be fetched or decoded shows the stock photo.
void createPhotoFrames(Game& game, QuestionScreen& screen);

// Asks for the photos of `count` puzzles of `category` from position `number` (from 1) on,
// ahead of their screens; nothing when the game fetches no assets late.
void wantPhotosFrom(Game& game, const std::string& category, int number, int count);

// Sends the screen's zoomed photo back to its frame through the same handler as a tap on it
// (so its guards hold); false when no photo is zoomed or the screen takes no touches.
bool returnZoomedPhoto(QuestionScreen& screen);

}  // namespace kb
