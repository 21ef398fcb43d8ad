#pragma once

// The first-play tutorial: five slides over the question screen that point at the photos,
// the answer row, the keyboard and the hints.

#include <memory>

#include "engine/node.h"

namespace kb {

struct Game;

class Tutorial : public Node {
  public:
    Tutorial() : Node(Kind::Group) {}
    int slide = 0;  // 1..5 while shown
    bool reacting = true;
    NodeRef plate, current;
};

// Builds the overlay showing slide 1. Its plate (the canvas, 50 points down, black at 140/255)
// catches every touch; each press plays "pop_effect" and shows the next slide; the press on
// slide 5 fades the overlay out over 400 ms and removes it.
std::shared_ptr<Tutorial> createTutorial(Game& game);

}  // namespace kb
