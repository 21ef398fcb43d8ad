#pragma once

namespace kb {

// In the browser build the documents folder lives in memory and is copied to the browser's
// own storage (IndexedDB) by the page. Starts that copy now, so a change just committed
// survives a closed or reloaded tab; a call while a copy runs leads to exactly one more copy
// after it. Returns at once. Does nothing in a desktop build, whose files are on disk already.
void persistDocuments();

}  // namespace kb
