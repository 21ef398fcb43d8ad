/*
 * Turns picture requests into files on disk and decoded textures, one answer per request. A
 * request first lands in one of two queues; poll() answers the refused ones and hands the others
 * to start(), which chains two callbacks: the HTTP answer, then the decoder's. running_ covers the
 * first leg and decoding_ the second, so a download place is free again while its picture is still
 * being decoded. Outcomes reach the caller through finish(). The callbacks hold the fetcher weakly
 * and can outlast it.
 */
#include "core/picture_fetch.h"

#include <cstdio>
#include <system_error>

#include "core/game.h"
#include "engine/picture_check.h"
#include "platform/log.h"

namespace kb {

namespace {

// ".<name>.tmp-iNNNNN": the shape removeStaleTemporaryFiles sweeps, so a run that ends
// half-way leaves nothing behind after the next start.
std::filesystem::path incomingPath(const std::filesystem::path& file, unsigned long long n) {
    // "i", five digits and the terminator take 7 of the 8 bytes; the modulo keeps it so, and
    // number 100001 gives "i00001" again. For "pics/a.png" and 7 the result is
    // "pics/.a.png.tmp-i00007", in the same folder, so the later rename stays within one
    // directory.
    char tag[8];
    std::snprintf(tag, sizeof tag, "i%05llu", n % 100000);
    return file.parent_path() / ("." + file.filename().string() + ".tmp-" + tag);
}

void removeQuietly(const std::filesystem::path& file) {
    // The error_code overload reports a failure here instead of throwing, and the code is dropped:
    // a file that is already gone is fine.
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

}  // namespace

PictureFetchCall PictureFetcher::fetch(PictureFetch request,
                                       std::function<void(const PictureFetched&)> done) {
    // The slot is shared by the queue entry and the returned call: cancelling clears `done` for
    // both, while detaching drops just the caller's share.
    auto slot = std::make_shared<PictureFetchCall::Slot>();
    slot->done = std::move(done);
    Entry entry{std::move(request), slot, {}};
    // Pictures come over https only, like the documents that name them.
    if (entry.request.url.rfind("https://", 0) != 0) {
        entry.refusal.why = "not an https address";
        logLine("pictures: refused \"" + entry.request.url.substr(0, 200) +
                "\": only https addresses are fetched");
        refused_.push_back(std::move(entry));
    } else if (entry.request.file.empty() || !entry.request.file.has_filename()) {
        entry.refusal.why = "no file to keep the picture in";
        refused_.push_back(std::move(entry));
    } else {
        // Even with a download place free, the request waits for the next poll().
        queue_.push_back(std::move(entry));
    }
    return PictureFetchCall(slot);
}

void PictureFetcher::poll() {
    while (!refused_.empty()) {
        // Taken out of the queue before its callback runs, because that callback may call fetch()
        // and append to refused_. An entry added that way is answered in this same loop.
        Entry e = std::move(refused_.front());
        refused_.pop_front();
        finish(e.slot, e.refusal);
    }
    while (running_ < kPictureDownloadsAtOnce && !queue_.empty()) {
        Entry e = std::move(queue_.front());
        queue_.pop_front();
        // Nobody waits for it any more and it has not started: it costs nothing to drop.
        if (!e.slot->done) continue;
        // Without an HTTP client start() fails the entry and leaves running_ alone, so this loop
        // then empties the whole queue.
        start(std::move(e));
    }
}

void PictureFetcher::finish(const std::shared_ptr<PictureFetchCall::Slot>& slot,
                            const PictureFetched& r) {
    if (!slot->done) return;
    // Moved out and cleared before the call: the callback may destroy or cancel its own
    // PictureFetchCall, and a second finish() on the slot finds nothing to run. A moved-from
    // std::function is not guaranteed empty, hence the explicit nullptr.
    auto done = std::move(slot->done);
    slot->done = nullptr;
    done(r);
}

void PictureFetcher::start(Entry entry) {
    std::shared_ptr<HttpClient> http = game_.services.http;
    if (!http) {
        PictureFetched r;
        r.why = "no HTTP client";
        finish(entry.slot, r);
        return;
    }
    // A fresh number per download keeps two fetches of the same `file` from writing into one
    // incoming file.
    const std::filesystem::path incoming = incomingPath(entry.request.file, ++incoming_);
    HttpRequest request;
    request.url = entry.request.url;
    request.maxBodyBytes = entry.request.maxBytes;
    request.downloadTo = incoming;
    // The header alone decides whether the answer is kept; its pixels are decoded once, below.
    request.acceptDownload = [url = request.url](const std::filesystem::path& file) {
        std::string why;
        if (checkPictureFile(file, &why)) return true;
        logLine("pictures: refused the answer of \"" + url.substr(0, 200) + "\": " + why);
        return false;
    };
    ++running_;
    // Needs the fetcher to be owned by a shared_ptr; otherwise lock() yields null and every answer
    // is thrown away.
    std::weak_ptr<PictureFetcher> self = weak_from_this();
    auto slot = entry.slot;
    PictureFetch asked = entry.request;
    http->send(std::move(request),
               [self, slot, asked, incoming](const HttpResponse& response) {
                   auto me = self.lock();
                   if (!me) {
                       removeQuietly(incoming);
                       return;
                   }
                   // Given back before either poll() below, which can then fill the place at once.
                   --me->running_;
                   PictureFetched r;
                   r.status = response.status;
                   if (!response.ok || response.status < 200 || response.status > 299) {
                       r.why = response.error.empty()
                                   ? "the answer was " + std::to_string(response.status)
                                   : response.error;
                       // The next download may start in this very frame.
                       me->poll();
                       me->finish(slot, r);
                       return;
                   }
                   // Raised before the poll() at the end, so pending() still counts this fetch
                   // between its two legs.
                   ++me->decoding_;
                   PictureRequest decode;
                   decode.path = incoming.string();
                   // Read from the incoming file but cached under the final name, which is why a
                   // failed move has to forget the image again.
                   decode.cacheAs = asked.file.string();
                   decode.drawnW = asked.drawnW, decode.drawnH = asked.drawnH;
                   // Taken now because the decoder's callback may need it when the fetcher is
                   // gone; the Resources object must still exist then.
                   Resources* res = &me->game_.res();
                   res->requestPicture(
                          std::move(decode),
                          [self, slot, asked, incoming, res, r](std::optional<TextureInfo> picture,
                                                                const std::string& why) mutable {
                              // Without the fetcher the file work still goes on: a good picture is
                              // moved into place and just the answer is dropped.
                              auto me = self.lock();
                              if (me) --me->decoding_;
                              if (!picture) {
                                  removeQuietly(incoming);
                                  r.why = why;
                                  logLine("pictures: \"" + asked.url.substr(0, 200) +
                                          "\" cannot be shown: " + why);
                                  if (me) me->finish(slot, r);
                                  return;
                              }
                              std::error_code ec;
                              std::filesystem::rename(incoming, asked.file, ec);
                              if (ec) {
                                  res->forgetImage(asked.file.string());
                                  removeQuietly(incoming);
                                  r.why = "cannot keep the picture: " + ec.message();
                                  logLine("pictures: " + r.why);
                                  if (me) me->finish(slot, r);
                                  return;
                              }
                              r.picture = picture;
                              if (me) me->finish(slot, r);
                          })
                       .detach();
                   me->poll();
               })
        .detach();
}

}  // namespace kb
