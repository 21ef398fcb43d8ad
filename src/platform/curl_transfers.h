#pragma once

// The curl client's transfer thread: it owns libcurl (loaded at its start), the multi handle
// and every transfer, and waits in curl_multi_poll until the network or the client has
// something for it. The client's thread and this one share only what the mutex guards: the
// requests not yet taken, the cancellations, the finished answers and the stop flag. Nothing
// of the caller's (callbacks, the picture check of a download) ever reaches this thread, and
// it never logs: what went wrong travels in the answer.

#include <curl/curl.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http_client.h"

namespace kb {

// One request as the transfer thread takes it.
struct TransferJob {
    long long id = 0;
    std::string method, url, body, contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t limit = kDocumentBodyLimit;
    // A download's temporary file, opened by the client; from here on the job owns it. The
    // thread only writes and closes it: naming, renaming and removing stay with the client.
    FILE* file = nullptr;
};

// One finished request, in the order requests finished.
struct TransferResult {
    long long id = 0;
    // What the network gave: status, tooLong, body and error; `ok` when an answer arrived.
    HttpResponse response;
    // A download whose 2xx answer was flushed to the disk and closed.
    bool fileKept = false;
    // The client logged the failure already (a request it refused itself).
    bool logged = false;
};

class CurlTransfers {
  public:
    explicit CurlTransfers(HttpClientConfig config) : config_(std::move(config)) {}
    // Stops the thread and waits for it: every transfer is dropped, nothing more finishes.
    ~CurlTransfers();
    CurlTransfers(const CurlTransfers&) = delete;
    CurlTransfers& operator=(const CurlTransfers&) = delete;

    // Hands `job` to the thread, starting the thread with the first job.
    void add(TransferJob job);
    // Drops the transfer of `id`, if it has not finished; a job not yet taken goes at once.
    void cancel(long long id);
    // Queues a result that never needed the network (a refused request), so it keeps its place
    // among the answers.
    void finishNow(TransferResult result);
    // The results finished since the last call, oldest first.
    std::deque<TransferResult> takeFinished();
    // Lines for the log that the thread could not write itself (it never logs).
    std::vector<std::string> takeNotes();

  private:
    void run();
    // Without libcurl: every job fails with `why` until the client stops the thread.
    void failEveryJob(const std::string& why);
    void wake();  // with mutex_ held

    const HttpClientConfig config_;
    std::thread thread_;  // touched by the client's thread only

    std::mutex mutex_;
    std::condition_variable changed_;  // for the thread while it has no multi handle
    std::deque<TransferJob> jobs_;
    std::vector<long long> cancels_;
    std::deque<TransferResult> finished_;
    std::vector<std::string> notes_;
    bool stop_ = false;
    // The thread's multi handle while it lives, so the client can wake curl_multi_poll.
    CURLMcode (*wakeup_)(CURLM*) = nullptr;
    CURLM* multi_ = nullptr;
};

}  // namespace kb
