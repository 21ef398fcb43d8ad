#include <map>
#include <vector>

#include "platform/http_client.h"

namespace kb {

namespace {

class OfflineHttpClient final : public HttpClient {
  public:
    HttpCall send(HttpRequest request, std::function<void(const HttpResponse&)> done) override {
        HttpResponse r;
        r.error = "no network in this build: " + request.method + " refused";
        waiting_.emplace(++lastId_, std::make_pair(std::move(done), std::move(r)));
        return HttpCall(weak_from_this(), lastId_);
    }

    void poll() override {
        // A callback may cancel a request still due in this poll (it then never hears back) or
        // send a new one (answered at the next poll).
        std::vector<long long> due;
        for (const auto& entry : waiting_) due.push_back(entry.first);
        for (long long id : due) {
            auto it = waiting_.find(id);
            if (it == waiting_.end()) continue;
            auto [done, response] = std::move(it->second);
            waiting_.erase(it);
            if (done) done(response);
        }
    }

    std::size_t pendingCount() const override { return waiting_.size(); }
    void cancel(long long id) override { waiting_.erase(id); }
    bool isPending(long long id) const override { return waiting_.count(id) > 0; }

  private:
    long long lastId_ = 0;
    std::map<long long, std::pair<std::function<void(const HttpResponse&)>, HttpResponse>> waiting_;
};

}  // namespace

std::shared_ptr<HttpClient> createOfflineHttpClient() {
    return std::make_shared<OfflineHttpClient>();
}

}  // namespace kb
