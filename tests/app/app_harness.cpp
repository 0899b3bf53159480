/*
 * Runs Dear ImGui headless for app tests: the constructor builds a context and font atlas and
 * routes the UI's item log into items_, and frame() runs one NewFrame, update and Render pass,
 * then notes where the toolbar window ends. The lookup helpers read only the items of the most
 * recent frame, so a test runs a frame before it finds, clicks or reads anything. HeldCartridge
 * puts a named pipe at the cartridge path, so a load waits until release() writes the content. The
 * file helpers build cartridge files from test ROMs.
 */
#include "app_harness.h"

#include <fcntl.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_roms.h"
#include "tests/support/cartridge_writer.h"

namespace quilm::app_test {

Harness::Harness() : ctx_(ImGui::CreateContext()) {
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // NewFrame needs a built font atlas; the pixel data is dropped because nothing renders it.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  // From now on every drawn item is logged into items_; the destructor unhooks the log before the
  // context is destroyed.
  set_ui_item_log(&items_);
}

Harness::~Harness() {
  set_ui_item_log(nullptr);
  ImGui::DestroyContext(ctx_);
}

std::unique_ptr<ConsoleApp> Harness::make_app() {
  auto app = std::make_unique<ConsoleApp>(std::nullopt);
  app->gui_handle = gui;
  return app;
}

void Harness::frame(ConsoleApp& app) {
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = display;
  io.DeltaTime = 1.0f / 60.0f;
  io.MousePos = mouse;
  items_.clear();
  ImGui::NewFrame();
  app.update(*gui);
  ImGui::Render();
  // If no toolbar window exists, the previous bottom stays; toolbar_row uses it as its cutoff.
  if (ImGuiWindow* toolbar = ImGui::FindWindowByName("toolbar")) toolbar_bottom_ = toolbar->Pos.y + toolbar->Size.y;
  // Clears this frame's input so a keypress counts in only one frame.
  gui->snapshot = InputSnapshot{};
}

const UiItem* Harness::find(const std::string& text) const {
  for (const UiItem& item : items_) {
    if (item.text == text) return &item;
  }
  return nullptr;
}

const UiItem* Harness::find_button(const std::string& text) const {
  for (const UiItem& item : items_) {
    if (item.kind == UiItem::Kind::Button && item.text == text) return &item;
  }
  return nullptr;
}

void Harness::click(ConsoleApp& app, const std::string& text) {
  const UiItem* item = find_button(text);
  // Falls back to any item with that text, such as a label.
  if (item == nullptr) item = find(text);
  ASSERT_NE(item, nullptr) << "no item \"" << text << "\" in the last frame";
  // For an item from (10, 20) to (50, 40), the pointer goes to (30, 30).
  ImVec2 centre((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
  ImGuiIO& io = ImGui::GetIO();
  mouse = centre;
  // The first frame only hovers, so ImGui sees the item under the pointer before the press; the
  // release in the third frame completes the click.
  io.MouseDown[0] = false;
  frame(app);
  io.MouseDown[0] = true;
  frame(app);
  io.MouseDown[0] = false;
  frame(app);
  // Moves the pointer off-screen so later frames hover nothing.
  mouse = ImVec2(-1, -1);
}

void Harness::finish_load(ConsoleApp& app) {
  // The loader asks for a repaint after sending, but so does the spinner on every frame:
  // frames simply go on until the result is taken.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The 30-second deadline keeps a stuck loader from hanging the test.
  while (app.pending && std::chrono::steady_clock::now() < deadline) {
    frame(app);
    if (app.pending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(app.pending.has_value()) << "the loader never finished";
}

std::vector<std::string> Harness::texts() const {
  std::vector<std::string> out;
  for (const UiItem& item : items_) out.push_back(item.text);
  return out;
}

std::vector<std::string> Harness::toolbar_row() const {
  std::vector<std::string> row;
  for (const UiItem& item : items_) {
    // Items that start at or below the toolbar's bottom edge belong to the window below it.
    if (item.min.y >= toolbar_bottom_) continue;
    switch (item.kind) {
      case UiItem::Kind::Button:
        row.push_back(item.enabled ? item.text : item.text + " (disabled)");
        break;
      case UiItem::Kind::Spinner:
        row.push_back("spinner");
        break;
      case UiItem::Kind::Label:
        if (item.colour == STRONG_COLOUR) {
          row.push_back("strong:" + item.text);
        } else if (item.colour == ERROR_COLOUR) {
          row.push_back("error:" + item.text);
        } else {
          row.push_back(item.text);
        }
        break;
      default:
        row.push_back("?" + item.text);
    }
  }
  return row;
}

HeldCartridge::HeldCartridge(std::filesystem::path path) : path_(std::move(path)) {
  // mkfifo fails if the path already exists, and the test aborts.
  if (mkfifo(path_.c_str(), 0600) != 0) std::abort();
}

HeldCartridge::~HeldCartridge() { release(); }

void HeldCartridge::release(const Bytes& content) {
  if (released_) return;
  released_ = true;
  // The loader may not have opened its end yet: wait for it (a writer cannot open first
  // without blocking).
  int fd = -1;
  // A non-blocking write-only open of a FIFO fails until a reader has it open; this tries up to
  // 2000 times, 5 ms apart, so about 10 s.
  for (int i = 0; i < 2000 && fd < 0; ++i) {
    fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (fd < 0) return;
  int flags = fcntl(fd, F_GETFL);
  // Writes block from here on, so all the content is written even when it is larger than the
  // pipe's buffer.
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    // Closing the pipe ends the file for the reader; empty content gives it an empty file.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes key_colours_rom() { return read_file(test_roms::KEY_COLOURS_ROM); }

void write_cartridge(const std::filesystem::path& path, const Bytes& rom, bool gzip) {
  Bytes text = test::cartridge_v1(rom, false);
  write_file(path, gzip ? test::gzip(text) : text);
}

}  // namespace quilm::app_test
