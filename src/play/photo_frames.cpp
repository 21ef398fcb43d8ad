/*
 * Shows a puzzle's two photos as framed groups that a tap enlarges and a second tap sends back,
 * without holding up the screen while pictures load. createPhotoFrames starts a frame with the
 * finished photo, the stock one or a spinner; behind a spinner, waitForPhoto polls the fetcher and
 * hands over to decodePhoto, whose answer goes in through swapPhoto. Both frames share one dimming
 * plate and the id of its fade, while zoom and credit fades are kept per frame. returnZoomedPhoto
 * replays a tap, so the touch handler stays the one place that changes the zoom state.
 */
#include "play/photo_frames.h"

#include <random>

#include "content/catalogue.h"
#include "core/game.h"
#include "play/hints.h"
#include "play/question_screen.h"
#include "toolkit/sound.h"

namespace kb {

namespace {
constexpr double kFrameSize = 150, kPhotoSize = 120, kFrameY = 240;
constexpr double kZoomTime = 400;
// A tapped photo grows to twice its size.
constexpr double kZoomScale = 2;

// How often a frame waiting for its photo looks again; the fetcher answers without waiting.
constexpr double kArrivalCheckMs = 100;
// The puzzle on screen and the two after it: a solve never waits for the next photos.
constexpr int kPuzzlesAhead = 3;

// Returns a photo without a parent, for the caller to insert. If the image cannot be made, a grey
// square of the same size stands in, so the result can be used without a null check.
NodePtr newPhoto(Game& game, const std::string& path) {
    NodePtr photo = newImageRect(game.res(), nullptr, path, kPhotoSize, kPhotoSize);
    if (!photo) {
        photo = newRect(nullptr, 0, 0, kPhotoSize, kPhotoSize);
        photo->tint = Color::rgb(200, 200, 200);
    }
    photo->y = -4;
    photo->name = "photoimage";
    return photo;
}

// The empty frame's inside and a quiet spinner on it.
NodePtr newWaitingPhoto(Game& game) {
    NodePtr photo = newRect(nullptr, 0, 0, kPhotoSize, kPhotoSize);
    photo->tint = Color::rgb(236, 236, 236);
    photo->y = -4;
    photo->name = "photowaiting";
    if (NodePtr spin = newImageRect(game.res(), photo.get(), "q_options/loader.png", 28, 28)) {
        spin->name = "photospinner";
        spin->alpha = 0.5;
        // 40 turns a minute, as the loader's.
        spin->tween(TweenParams{60000, 0, Easing::Linear, TweenProps{.rotation = 14400}, {}});
    }
    return photo;
}

// Puts `photo` where the frame's current photo is (above the border, under the credit).
void swapPhoto(PhotoFrame& frame, const NodePtr& photo) {
    NodePtr old = frame.photo.lock();
    // Starts at the end of the list, which is where the new photo goes if the old one no longer
    // exists.
    size_t index = frame.children().size();
    for (size_t i = 0; old && i < frame.children().size(); ++i)
        if (frame.children()[i] == old) index = i;
    if (old) old->removeSelf();
    // The index was taken before the removal. With border, photo and credit it is 1, and inserting
    // there puts the new photo between the other two again; the clamp covers a list that has
    // become shorter than the index.
    frame.insert(std::min(index, frame.children().size()), photo);
    frame.photo = photo;
}

// Asks for the puzzle's own photo, which is on the disk, and shows it when it is decoded (the
// stock one when it cannot be).
void decodePhoto(Game& game, PhotoFrame& frame, const std::string& path) {
    PhotoFrame* self = &frame;
    Game* g = &game;
    PictureRequest request;
    request.path = path;
    // A zoomed photo is drawn twice as large.
    request.drawnW = request.drawnH = kPhotoSize * kZoomScale;
    // The frame holds the call, so a screen that is gone never hears the answer.
    frame.photoCall = game.res().requestPicture(
        request, [g, self, path](std::optional<TextureInfo> picture, const std::string& why) {
            if (!picture)
                g->print("question screen: photo " + path + " cannot be shown (" + why +
                         "), showing the stock photo");
            // The delivered picture just tells whether decoding worked; the node itself is made
            // from the path.
            swapPhoto(*self, newPhoto(*g, picture ? path : fallbackPhotoPath(self->number)));
        });
}

// Shows the puzzle's own photo once its file is in (the stock one if it never comes).
void waitForPhoto(Game& game, PhotoFrame& frame, std::string path) {
    // Call this only when the game has a late-asset fetcher, because the timer uses it unchecked;
    // createPhotoFrames does so by calling it for the state "coming" alone.
    PhotoFrame* self = &frame;
    Game* g = &game;
    // The callback must know its own timer's id, which exists only after every() has returned. The
    // shared cell is filled then; a plain copy in the lambda would still hold 0.
    auto timer = std::make_shared<TimerId>(0);
    *timer = frame.every(kArrivalCheckMs, [g, self, path, timer] {
        const LateAssets::State s = g->services.lateAssets->state(path);
        if (s == LateAssets::State::coming) return;
        // Polling ends before either outcome is handled, so the photo is decoded or replaced once
        // and not again at the next tick.
        self->cancelTimer(*timer);
        if (s == LateAssets::State::here) {
            decodePhoto(*g, *self, path);
            return;
        }
        g->print("question screen: photo " + path +
                 " could not be fetched, showing the stock photo");
        swapPhoto(*self, newPhoto(*g, fallbackPhotoPath(self->number)));
    });
}

NodePtr buildCreditPanel(Game& game, Node* parent, const PhotoCredit* credit) {
    NodePtr panel = newGroup(parent);
    panel->name = "creditpanel";
    const double width = game.device.sw * 0.75;
    NodePtr plate = newRect(panel.get(), 0, 0, width, 20);
    plate->tint = Color::rgb(0, 0, 0, 140);
    auto text = newText(game.res(), panel.get(), creditText(credit), 0, -2,
                        game.options.tables().photoByLineFont, 10, 0, TextAlign::Center);
    text->name = "credittext";
    // Half scale here becomes full size when the frame zooms to 2. On a canvas 320 wide the plate
    // is 240, drawn 120 wide at rest, as wide as the photo, and 240 when enlarged.
    panel->xScale = panel->yScale = 0.5;
    // The photo's centre is at -4 and its lower edge at 56, so the panel's centre lies at 52, just
    // inside that edge.
    panel->y = -4 + kPhotoSize / 2 - 4;
    panel->alpha = 0;
    return panel;
}

void fadeTo(const NodePtr& node, double alpha, TweenId& id) {
    if (!node) return;
    // A quick second tap may come while the last fade still runs; without the cancel two tweens
    // would pull the alpha in opposite directions.
    node->cancelTween(id);
    TweenParams t;
    t.time = kZoomTime;
    t.to.alpha = alpha;
    id = node->tween(t);
}

}  // namespace

std::string creditText(const PhotoCredit* credit) {
    std::string name = credit && !credit->name.empty() ? credit->name : "Photoname";
    const std::string site = credit && !credit->site.empty() ? credit->site : "Photosite";
    // The names are stored with a trailing blank; the line already puts one before the dash.
    while (name.size() > 1 && name.back() == ' ') name.pop_back();
    return "\xC2\xA9 " + name + " - " + site;
}

void wantPhotosFrom(Game& game, const std::string& category, int number, int count) {
    if (!game.services.lateAssets || !game.catalogue) return;
    auto it = game.catalogue->contentMaster.find(category);
    if (it == game.catalogue->contentMaster.end() || number < 1) return;
    std::vector<std::string> paths;
    // Positions count from 1 and the list from 0. Asking for 3 puzzles from position 9 of a
    // category of 10 covers 9 and 10, which gives four paths.
    for (int p = number; p < number + count && p <= static_cast<int>(it->second.size()); ++p)
        for (int n = 1; n <= 2; ++n) paths.push_back(photoPath(category, it->second[p - 1], n));
    if (!paths.empty()) game.services.lateAssets->want(paths);
}

void createPhotoFrames(Game& game, QuestionScreen& screen) {
    std::weak_ptr<QuestionScreen> screenRef =
        std::static_pointer_cast<QuestionScreen>(screen.shared_from_this());
    const QuestionParams& p = screen.params;
    // Mixing in the puzzle number lets two puzzles opened within the same second tilt differently.
    std::minstd_rand rng(static_cast<unsigned>(game.nowSeconds()) ^
                         (static_cast<unsigned>(p.number) * 7919u));

    // The dimming plate swallows every touch while it shows, so only the zoomed photo (and
    // the top bar above the screen) can be used.
    NodePtr plate = newRect(&screen, game.device.cx, game.device.sh * 0.7, game.device.sw,
                            game.device.sh * 1.4);
    // Centred at 0.7 of the canvas height and 1.4 heights tall, the plate runs from the top edge
    // to well below the bottom.
    plate->name = "dimplate";
    plate->tint = Color::rgb(0, 0, 0, 180);
    plate->alpha = 0;
    plate->setTouchListener([](const TouchEvent&) { return true; });
    NodeRef plateRef = plate;
    // Shared by both touch handlers, so a tap on either frame can cancel the plate fade that the
    // other one started.
    auto plateTween = std::make_shared<TweenId>(0);

    // Comes before the loop, so this puzzle's photos are already asked for when their state is
    // read there.
    wantPhotosFrom(game, p.category, p.number, kPuzzlesAhead);
    for (int n = 1; n <= 2; ++n) {
        auto frame = std::make_shared<PhotoFrame>();
        frame->name = "photo" + std::to_string(n);
        frame->number = n;
        // The offsets are half the 150-point frame size, so the untilted frames would meet exactly
        // at the centre line.
        frame->homeX = game.device.cx + (n == 1 ? -75 : 75);
        frame->homeY = kFrameY;
        std::uniform_int_distribution<int> tilt(n == 1 ? -6 : 0, n == 1 ? 0 : 6);
        frame->homeRotation = tilt(rng);
        frame->x = frame->homeX, frame->y = frame->homeY, frame->rotation = frame->homeRotation;

        NodePtr border = newImageRect(game.res(), frame.get(), "images/qq_photoframe.png",
                                      kFrameSize, kFrameSize);
        if (!border) border = newRect(frame.get(), 0, 0, kFrameSize, kFrameSize);
        border->name = "photoframe";
        const std::string own = photoPath(p.category, p.wordKey, n);
        // Without a fetcher the file counts as here, and a failed decode still leads to the stock
        // photo.
        const LateAssets::State arrival = game.services.lateAssets
                                              ? game.services.lateAssets->state(own)
                                              : LateAssets::State::here;
        // A photo decoded before (the same puzzle again) shows at once.
        const bool decoded = arrival == LateAssets::State::here && game.res().cachedImage(own);
        NodePtr photo = decoded ? newPhoto(game, own)
                        : arrival == LateAssets::State::missing
                            ? newPhoto(game, fallbackPhotoPath(n))
                            : newWaitingPhoto(game);
        frame->insert(photo);
        // Recorded before a wait or a decode starts, because swapPhoto finds the node to replace
        // through this reference.
        frame->photo = photo;
        if (arrival == LateAssets::State::coming) waitForPhoto(game, *frame, own);
        if (arrival == LateAssets::State::here && !decoded) decodePhoto(game, *frame, own);
        const size_t idx = static_cast<size_t>(n - 1);
        // A credit list shorter than two entries gives null here, which creditText turns into its
        // placeholder names.
        const PhotoCredit* credit = idx < p.creditName.size() ? &p.creditName[idx] : nullptr;
        frame->credit = buildCreditPanel(game, frame.get(), credit);
        screen.insert(frame);

        std::weak_ptr<PhotoFrame> frameRef = frame;
        Game* g = &game;
        frame->isFocusable = true;
        frame->setTouchListener(
            [g, screenRef, frameRef, plateRef, plateTween](const TouchEvent& e) {
                auto s = screenRef.lock();
                auto f = frameRef.lock();
                auto pl = plateRef.lock();
                if (!s || !f) return false;
                // The touch is consumed but changes nothing while the screen is locked, for
                // instance after a right answer.
                if (!s->canPressButtons) return true;
                if (e.phase == TouchPhase::Began) {
                    // The small press offset is for a resting frame; a zoomed one is not at homeY
                    // and would jump there.
                    if (!f->zoomed) f->y = f->homeY + 4;
                    return true;
                }
                if (e.phase != TouchPhase::Ended) {
                    if (!f->zoomed) f->y = f->homeY;
                    return true;
                }
                playFX(*g, "photo_flick");
                f->cancelTween(f->zoomTween);
                TweenParams t;
                t.time = kZoomTime;
                if (!f->zoomed) {
                    // The flag flips at the tap, not when the animation ends, so a tap during the
                    // 400 ms turns the photo round.
                    f->zoomed = true;
                    // The order matters: the plate rises above the rest of the screen and the
                    // frame then goes above the plate. The other way round the plate would cover
                    // the photo and take its touches.
                    if (pl) pl->toFront();
                    f->toFront();
                    fadeTo(pl, 1, *plateTween);
                    t.easing = Easing::OutQuad;
                    t.to.x = g->device.cx;
                    t.to.y = g->device.cy;
                    t.to.rotation = 0;
                    t.to.xScale = kZoomScale;
                    t.to.yScale = kZoomScale;
                    fadeTo(f->credit.lock(), 1, f->creditTween);
                } else {
                    f->zoomed = false;
                    fadeTo(pl, 0, *plateTween);
                    t.easing = Easing::OutBounce;
                    t.to.x = f->homeX;
                    t.to.y = f->homeY;
                    t.to.rotation = f->homeRotation;
                    t.to.xScale = 1;
                    t.to.yScale = 1;
                    // Zooming left the plate and frame stacked above the hint row. The row is
                    // raised again once the photo has landed, so it does not cover the photo on
                    // its way back.
                    t.onComplete = [screenRef] {
                        auto sc = screenRef.lock();
                        if (!sc) return;
                        if (auto row = sc->hg.lock()) row->toFront();
                    };
                    fadeTo(f->credit.lock(), 0, f->creditTween);
                }
                f->zoomTween = f->tween(t);
                return true;
            });
    }
}

bool returnZoomedPhoto(QuestionScreen& screen) {
    for (const NodePtr& child : screen.children()) {
        auto frame = std::dynamic_pointer_cast<PhotoFrame>(child);
        if (!frame || !frame->zoomed) continue;
        TouchEvent e;
        // Ended alone is enough, since the handler does nothing on Began for a zoomed frame.
        e.phase = TouchPhase::Ended;
        e.x = e.xStart = frame->x;
        e.y = e.yStart = frame->y;
        e.target = frame.get();
        frame->dispatchTouch(e);
        // The handler clears the flag immediately when it accepts the tap, so a frame still zoomed
        // here means the screen refused it.
        return !frame->zoomed;
    }
    return false;
}

}  // namespace kb
