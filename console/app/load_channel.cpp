/*
 * Sender and receiver share one mutex-guarded slot through shared_ptr, so either may outlive the
 * other. A second send replaces an unread message; closing the receiver flags the slot so later
 * sends are handed back.
 */
#include "console/app/load_channel.h"

namespace quilm {

std::pair<LoadSender, LoadReceiver> make_load_channel() {
  auto slot = std::make_shared<detail::LoadSlot>();
  return {LoadSender(slot), LoadReceiver(slot)};
}

std::optional<LoadResult> LoadSender::send(LoadResult message) {
  std::lock_guard guard(slot_->lock);
  if (slot_->receiver_gone) return std::optional<LoadResult>(std::move(message));
  slot_->message.emplace(std::move(message));
  return std::nullopt;
}

LoadReceiver& LoadReceiver::operator=(LoadReceiver&& other) noexcept {
  if (this != &other) {
    // Closing the old channel first lets its sender see that no one will read.
    close();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

LoadReceiver::~LoadReceiver() { close(); }

void LoadReceiver::close() {
  if (!slot_) return;
  std::optional<LoadResult> unread;
  {
    std::lock_guard guard(slot_->lock);
    slot_->receiver_gone = true;
    // Moved out so an unread ROM is freed after the lock is released.
    unread = std::move(slot_->message);
    slot_->message.reset();
  }
  slot_.reset();
}

std::optional<LoadResult> LoadReceiver::try_receive() {
  std::lock_guard guard(slot_->lock);
  std::optional<LoadResult> message = std::move(slot_->message);
  slot_->message.reset();
  return message;
}

}  // namespace quilm
