#pragma once

// Checks a remote document before the maker publishes it, with the decoders the game itself
// uses: the cycle's own tests (length, nesting, JSON, required field, `activated`) and then the
// feature's field checks. Used by `kellaby-dev --tool checkRemote FILE`.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "promo/remote_config.h"

namespace kb {

// One kind of document: its instance and the feature's field check (one line per field the
// game would ignore or refuse). A feature adds its check to the table in remote_checks.cpp.
struct RemoteDocumentKind {
    std::string kind;  // short name for the command line: promotions, alerts, bonus, carousel
    const RemoteInstance* instance;
    std::function<std::vector<std::string>(const nlohmann::json&)> fieldIssues;
};
std::vector<RemoteDocumentKind> remoteDocumentKinds();

// The kind named `name` (its short name), else the kind whose remote file (either platform) or
// local cache file is named like the last path component of `name`; nothing otherwise.
std::optional<RemoteDocumentKind> remoteDocumentKindFor(const std::string& name);

struct RemoteCheck {
    bool usable = false;             // the game would use the document at all
    std::vector<std::string> lines;  // every field ignored or refused, and why
};

// Checks `text` as the game reads a document of `kind`; `gameCodes` are the codes the
// `activated` test is run for (the release and the test build's).
RemoteCheck checkRemoteDocument(std::string_view text, const RemoteDocumentKind& kind,
                                const std::vector<std::string>& gameCodes);

}  // namespace kb
