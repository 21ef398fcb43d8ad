#pragma once

// Words a player may type instead of a puzzle's answer, and whether a picture's own words name
// the answer at all, from what each glyph is called (see emoji_words.h).

#include <string>
#include <vector>

namespace kb {

// The words among `candidates` that the puzzle's keyboard can spell and that fill the answer's
// tiles, other than the answer itself: as many letters as the answer, each taken from the 14
// keys (the answer's letters, then the first filler letters). Candidates holding digits are no
// words. Each rival once, in the order of `candidates`.
std::vector<std::string> rivalWords(const std::string& answer, const std::string& filler,
                                    const std::vector<std::string>& candidates);

// Whether one of `words` names `answer` (compared by typed letters): it is the answer, holds it
// ("tiger face" for "tiger"), shares its stem (they differ only in up to two final letters on
// either side, "krabbe" and "krabben"), or is a part of four letters or more of a compound
// answer ("baum" of "apfelbaum").
bool namesAnswer(const std::string& answer, const std::vector<std::string>& words);

}  // namespace kb
