// image_hasher.cpp: the hashing thread of a cataloguing pass (see
// image_hasher.h).
#include "cataloguing/image_hasher.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Digests a disk image and chosen files inside it on a worker thread while the caller goes on
// queueing. hasher_start hands over the bytes and volume and starts the thread, hasher_add_file
// queues names under the lock, and hasher_finish waits for the queue to drain and takes the
// results. Only the queue and the ending flag are shared under the lock.
struct image_hasher {
  image_bytes bytes;
  std::unique_ptr<fat_volume> volume;
  bool digest_image = false;

  struct job {
    std::string name;
    std::vector<std::string> parts;
    uint64_t size = 0;
  };
  std::mutex lock;
  std::condition_variable wake;
  std::deque<job> jobs;  // under lock
  bool ending = false;   // under lock: no more jobs will come
  hasher_results results;  // the thread's until it is joined
  std::thread worker;

  void run() {
    if (digest_image) {
      bytes_digest(*bytes, results.image);
      results.image_digested = true;
    }
    std::vector<uint8_t> content;
    for (;;) {
      job j;
      {
        std::unique_lock<std::mutex> hold(lock);
        // Ending alone does not stop the loop: with two jobs still queued, both are hashed before
        // the empty queue lets it return.
        wake.wait(hold, [this] { return ending || !jobs.empty(); });
        if (jobs.empty()) return;
        j = std::move(jobs.front());
        jobs.pop_front();
      }
      fat_entry found;
      // Runs without the lock, so queueing never waits for a read. A file that cannot be found or
      // read, or whose length differs from the queued size, gets no result.
      if (fat_resolve(*volume, j.parts, found) != 0 || fat_read_file(*volume, found, content) != 0 ||
          content.size() != j.size)
        continue;
      digest_stream d;
      d.add(content.data(), content.size());
      results.files.push_back({j.name, d.size, d.sha256_hex()});
    }
  }

  void end() {
    {
      std::lock_guard<std::mutex> hold(lock);
      ending = true;
    }
    wake.notify_one();
    // The destructor calls this again after hasher_finish; joinable is false by then.
    if (worker.joinable()) worker.join();
  }

  ~image_hasher() { end(); }
};

namespace {

void drop(image_hasher* h) { delete h; }

}  // namespace

std::unique_ptr<image_hasher, void (*)(image_hasher*)> hasher_start(image_bytes bytes,
                                                                    std::unique_ptr<fat_volume> volume,
                                                                    bool digest_image) {
  std::unique_ptr<image_hasher, void (*)(image_hasher*)> h(new image_hasher, drop);
  h->bytes = std::move(bytes);
  h->volume = std::move(volume);
  h->digest_image = digest_image;
  image_hasher* raw = h.get();
  // Started last, since run reads the fields set above without the lock.
  h->worker = std::thread([raw] { raw->run(); });
  return h;
}

void hasher_add_file(image_hasher& h, const std::string& name, std::vector<std::string> parts, uint64_t size) {
  {
    std::lock_guard<std::mutex> hold(h.lock);
    h.jobs.push_back({name, std::move(parts), size});
  }
  h.wake.notify_one();
}

hasher_results hasher_finish(image_hasher& h) {
  h.end();
  return std::move(h.results);
}
