#pragma once

// What tells a right answer from a wrong one besides colour: a tick or a cross in a disc, and a
// shake of the answer row for a wrong one. The two colours stay apart under the common
// colour-vision deficiencies as well (a blue-leaning green against a red).

#include "engine/geometry.h"
#include "engine/node.h"

namespace kb {

struct Game;
class AnswerRow;

// The tiles' and the mark's colours for a right and a wrong answer.
inline const Color kRightTint = Color::rgb(100, 215, 190);
inline const Color kWrongTint = Color::rgb(240, 100, 75);

// A disc of `diameter` points centred on (x, y) in `parent`, in the answer's colour with a dark
// rim, holding a white tick (right) or cross (wrong). Named "feedbackmark.right" or
// "feedbackmark.wrong"; never null.
NodePtr createFeedbackMark(Node* parent, bool right, double x, double y, double diameter);

// Shakes `row` from side to side for a wrong answer (a few points, a third of a second) and
// leaves it where it rests; nothing under reduced motion.
void shakeRow(Game& game, AnswerRow& row);

}  // namespace kb
