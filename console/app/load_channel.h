#pragma once
// The one-message channel between a loader thread and the UI thread.
#include <memory>
#include <mutex>
#include <optional>

#include "console/emulator/load_error.h"
#include "quilm/codec/codec.h"
#include "quilm/codec/result.h"

namespace quilm {

using LoadResult = Result<Bytes, LoadError>;

namespace detail {
struct LoadSlot {
  std::mutex lock;
  std::optional<LoadResult> message;
  bool receiver_gone = false;
};
}  // namespace detail

class LoadReceiver;

class LoadSender {
 public:
  // Never waits. When the receiving end is gone the message is refused and handed back.
  std::optional<LoadResult> send(LoadResult message);

 private:
  friend std::pair<LoadSender, LoadReceiver> make_load_channel();
  explicit LoadSender(std::shared_ptr<detail::LoadSlot> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<detail::LoadSlot> slot_;
};

class LoadReceiver {
 public:
  LoadReceiver(LoadReceiver&&) noexcept = default;
  LoadReceiver& operator=(LoadReceiver&& other) noexcept;
  LoadReceiver(const LoadReceiver&) = delete;
  LoadReceiver& operator=(const LoadReceiver&) = delete;
  ~LoadReceiver();

  // The message when one has arrived; never waits.
  std::optional<LoadResult> try_receive();

 private:
  friend std::pair<LoadSender, LoadReceiver> make_load_channel();
  explicit LoadReceiver(std::shared_ptr<detail::LoadSlot> slot) : slot_(std::move(slot)) {}
  void close();
  std::shared_ptr<detail::LoadSlot> slot_;
};

std::pair<LoadSender, LoadReceiver> make_load_channel();

}  // namespace quilm
