// The shell's window, frame loop and saving: SDL 2 window, OpenGL 3 context, Dear ImGui.
#include <SDL2/SDL.h>
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <nlohmann/json.hpp>

#include "console/controls/sdl_keys.h"
#include "console/platform/display_scale.h"
#include "console/platform/font_fallback.h"
#include "console/platform/path_text.h"
#include "console/platform/settings_folder.h"
#include "console/platform/shell_platform.h"
#include "console/shell/gl_texture.h"
#include "console/shell/repaint_signal.h"
#include "console/shell/sdl_gui_context.h"
#include "console/shell/settings_store.h"
#include "console/shell/shell_app.h"
#include "console/shell/shell_internal.h"
#include "console/shell/text_fonts.h"
#include "console/trace/startup_trace.h"

namespace quilm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<float, 4> DEFAULT_CLEAR_COLOUR = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr double DEFAULT_REFRESH_HZ = 60.0;
// ImGui lays out from the previous frame's sizes and hover state: after input, one more
// frame lets the picture settle.
constexpr int SETTLE_FRAMES = 2;
constexpr int FAST_FRAMES_WITHOUT_VSYNC = 30;
// Stored window sizes outside this range are not trusted.
constexpr float MIN_STORED_SIZE = 64.0f;
constexpr float MAX_STORED_SIZE = 16384.0f;

void drop_sdl_log(void*, int, SDL_LogPriority, const char*) {}

struct WindowState {
  float width;
  float height;
  bool maximized = false;
};

std::optional<WindowState> parse_window_state(const std::string& text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  auto width = doc.find("width");
  auto height = doc.find("height");
  if (width == doc.end() || height == doc.end() || !width->is_number() || !height->is_number()) {
    return std::nullopt;
  }
  WindowState state{width->get<float>(), height->get<float>()};
  for (float side : {state.width, state.height}) {
    if (!std::isfinite(side) || side < MIN_STORED_SIZE || side > MAX_STORED_SIZE) return std::nullopt;
  }
  auto maximized = doc.find("maximized");
  state.maximized = maximized != doc.end() && maximized->is_boolean() && maximized->get<bool>();
  return state;
}

std::string window_state_text(const WindowState& state) {
  nlohmann::json doc = {{"width", state.width}, {"height", state.height}, {"maximized", state.maximized}};
  return doc.dump();
}

class Shell {
 public:
  Shell() = default;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  std::string start(const std::string& app_name, const WindowOptions& options);
  std::string create_app(const AppCreator& creator);
  void run();
  void finish();

 private:
  void load_fonts(float raster_scale);
  void grow_fonts();
  void handle(const SDL_Event& event);
  void drain_events();
  void wait_for_event();
  void pace_until(Clock::time_point next);
  bool frame_due(Clock::time_point now) const { return settle_ > 0 || repaint_->due(now); }
  bool needs_pacing() const;
  void refresh_frame_period();
  void frame();
  void apply_display_metrics();
  void draw();
  void save();
  void after_dialog();
  void track_window_size();
  float logical_width() const;
  float logical_height() const;

  bool sdl_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_context_ = nullptr;
  bool imgui_ = false;
  bool imgui_sdl_ = false;
  bool imgui_gl_ = false;
  std::shared_ptr<GlLifetime> gl_life_ = std::make_shared<GlLifetime>();
  Uint32 wake_event_ = 0;
  std::shared_ptr<RepaintSignal> repaint_;
  std::unique_ptr<SettingsStore> store_;
  std::shared_ptr<SdlGuiContext> gui_;
  std::unique_ptr<ShellApp> app_;
  std::unique_ptr<TextFonts> fonts_;

  float scale_ = 1.0f;  // window units per logical point
  WindowState normal_size_{};
  bool vsync_ = false;
  int fast_frames_ = 0;
  Clock::duration frame_period_{};
  Clock::time_point last_frame_{};
  Clock::time_point last_save_{};
  int settle_ = SETTLE_FRAMES;
  bool quit_ = false;
  InputSnapshot pending_;
};

Shell::~Shell() {
  app_.reset();
  if (gui_) gui_->set_text_fonts(nullptr);
  if (repaint_) repaint_->detach();
  if (imgui_gl_) ImGui_ImplOpenGL3_Shutdown();
  gl_life_->alive = false;
  if (imgui_sdl_) ImGui_ImplSDL2_Shutdown();
  if (imgui_) ImGui::DestroyContext();
  if (gl_context_ != nullptr) SDL_GL_DeleteContext(gl_context_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (sdl_) SDL_Quit();
}

std::string Shell::start(const std::string& app_name, const WindowOptions& options) {
  // The console writes nothing on standard output or error of its own.
  SDL_LogSetOutputFunction(drop_sdl_log, nullptr);
  SDL_SetHint(SDL_HINT_APP_NAME, app_name.c_str());
  // A plain desktop window: compositing stays on and the screensaver is not held off.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (std::string error = init_video(); !error.empty()) return error;
  sdl_ = true;
  mark_startup("video");

  wake_event_ = SDL_RegisterEvents(1);
  if (wake_event_ == static_cast<Uint32>(-1)) return "cannot open a window: no SDL event type left";
  Uint32 wake_type = wake_event_;
  repaint_ = std::make_shared<RepaintSignal>([wake_type] {
    SDL_Event event{};
    event.type = wake_type;
    SDL_PushEvent(&event);
  });

  if (auto folder = settings_folder(app_name)) store_ = SettingsStore::open(*folder);

  WindowState initial{options.inner_width, options.inner_height};
  if (store_) {
    if (auto text = store_->read_entry(WINDOW_ENTRY)) {
      if (auto stored = parse_window_state(*text)) initial = *stored;
    }
  }
  normal_size_ = initial;

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

  // Hidden until it has its final size, which depends on the desktop's scale.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  int width = std::max(1, static_cast<int>(std::lround(initial.width)));
  int height = std::max(1, static_cast<int>(std::lround(initial.height)));
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             width, height, flags);
  if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
  mark_startup("window");
  gl_context_ = SDL_GL_CreateContext(window_);
  if (gl_context_ == nullptr) {
    return std::string("cannot create an OpenGL 3 context: ") + SDL_GetError();
  }
  if (SDL_GL_MakeCurrent(window_, gl_context_) != 0) {
    return std::string("cannot use the OpenGL 3 context: ") + SDL_GetError();
  }
  vsync_ = SDL_GL_SetSwapInterval(1) == 0;
  mark_startup("gl_context");
  refresh_frame_period();

  scale_ = desktop_content_scale(window_);
  width = std::max(1, static_cast<int>(std::lround(initial.width * scale_)));
  height = std::max(1, static_cast<int>(std::lround(initial.height * scale_)));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable) == 0 &&
      usable.w > 0 && usable.h > 0) {
    width = std::min(width, usable.w);
    height = std::min(height, usable.h);
  }
  SDL_SetWindowSize(window_, width, height);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  imgui_ = true;
  ImGuiIO& io = ImGui::GetIO();
  // The toolkit's memory lives in the settings store, not in files of its own. Keyboard
  // navigation stays off: keys belong to the console, not to the focused button.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  if (!ImGui_ImplSDL2_InitForOpenGL(window_, gl_context_)) return "cannot start the user interface";
  imgui_sdl_ = true;
  if (!ImGui_ImplOpenGL3_Init("#version 130")) {
    return "cannot use OpenGL 3 for the user interface";
  }
  imgui_gl_ = true;
  mark_startup("ui");

  int drawable_w = 0;
  int drawable_h = 0;
  SDL_GL_GetDrawableSize(window_, &drawable_w, &drawable_h);
  float framebuffer_scale = width > 0 ? static_cast<float>(drawable_w) / static_cast<float>(width) : 1.0f;
  load_fonts(scale_ * std::max(1.0f, framebuffer_scale));
  mark_startup("fonts");

  int drop = options.drag_and_drop ? SDL_ENABLE : SDL_DISABLE;
  SDL_EventState(SDL_DROPFILE, drop);
  SDL_EventState(SDL_DROPBEGIN, drop);
  SDL_EventState(SDL_DROPCOMPLETE, drop);
  SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);

  SDL_ShowWindow(window_);
  if (initial.maximized) SDL_MaximizeWindow(window_);
  mark_startup("window_shown");

  gui_ = std::make_shared<SdlGuiContext>(repaint_, gl_life_, [this] { after_dialog(); });
  gui_->set_heading_font(fonts_->heading());
  gui_->set_text_fonts(fonts_.get());
  gui_->set_dialog_owner(window_);
  return {};
}

void Shell::load_fonts(float raster_scale) {
  // The atlas stays within the largest texture this GPU takes.
  AtlasCap cap;
  GLint side = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
  if (side > 0) cap.texture_side = side;
  fonts_ = std::make_unique<TextFonts>(read_font_file(body_font_file()), open_font_fallback(), cap);
  fonts_->build(*ImGui::GetIO().Fonts, raster_scale);
  ImGui::GetIO().FontGlobalScale = 1.0f / raster_scale;
}

// Between frames: the letters that this frame's texts lacked go into the atlas and its
// texture, and the next frame comes at once to show them. Called after every frame, which
// the fonts count to tell the letters drawn long ago.
void Shell::grow_fonts() {
  if (!fonts_->grow(*ImGui::GetIO().Fonts)) return;
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  gui_->set_heading_font(fonts_->heading());
  settle_ = std::max(settle_, 1);
}

std::string Shell::create_app(const AppCreator& creator) {
  CreationContext context{gui_, store_.get()};
  app_ = creator(context);
  mark_startup("app_created");
  if (!app_) return "the application did not start";
  if (store_ && app_->keep_ui_memory()) {
    if (auto memory = store_->read_entry(UI_MEMORY_ENTRY)) {
      ImGui::LoadIniSettingsFromMemory(memory->data(), memory->size());
    }
  }
  last_save_ = Clock::now();
  return {};
}

void Shell::refresh_frame_period() {
  double hz = DEFAULT_REFRESH_HZ;
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  frame_period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

float Shell::logical_width() const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return static_cast<float>(w) / scale_;
}

float Shell::logical_height() const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return static_cast<float>(h) / scale_;
}

void Shell::track_window_size() {
  Uint32 flags = SDL_GetWindowFlags(window_);
  if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_FULLSCREEN)) != 0) return;
  normal_size_.width = logical_width();
  normal_size_.height = logical_height();
}

void Shell::handle(const SDL_Event& event) {
  ImGui_ImplSDL2_ProcessEvent(&event);
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          track_window_size();
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          refresh_frame_period();
          break;
        default:
          break;
      }
      settle_ = SETTLE_FRAMES;
      break;
    case SDL_KEYDOWN:
      if (auto key = key_from_sdl(event.key.keysym.sym, event.key.keysym.scancode)) {
        pending_.key_presses.push_back(KeyPress{*key, event.key.repeat != 0});
      }
      settle_ = SETTLE_FRAMES;
      break;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) {
        pending_.dropped.push_back(DroppedFile{path_from_bytes(event.drop.file)});
        SDL_free(event.drop.file);
      }
      settle_ = SETTLE_FRAMES;
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      TouchPhase phase = event.type == SDL_FINGERDOWN   ? TouchPhase::Start
                         : event.type == SDL_FINGERUP ? TouchPhase::End
                                                      : TouchPhase::Move;
      // SDL gives positions relative to the window, from 0 to 1.
      TouchPoint pos{event.tfinger.x * logical_width(), event.tfinger.y * logical_height()};
      pending_.touches.push_back(TouchEvent{static_cast<std::uint64_t>(event.tfinger.fingerId), phase, pos});
      settle_ = SETTLE_FRAMES;
      break;
    }
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      settle_ = SETTLE_FRAMES;
      break;
    default:
      // The wake event only ends the wait: the request itself is in the repaint signal.
      break;
  }
}

void Shell::drain_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handle(event);
}

void Shell::wait_for_event() {
  SDL_Event event;
  int got = 0;
  if (auto deadline = repaint_->deadline()) {
    auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero()) return;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX)));
  } else {
    got = SDL_WaitEvent(&event);
    if (got == 0) SDL_Delay(10);  // a broken event queue must not turn into a busy loop
  }
  if (got != 0) handle(event);
}

// Sleeps until the next paced frame, or less when another thread asks for a frame: a load
// that has just finished starts its game without waiting out the pacing.
void Shell::pace_until(Clock::time_point next) {
  for (;;) {
    if (repaint_->asked_by_other_thread()) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    if (left <= 0) break;
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<decltype(left)>(left, INT_MAX))) != 0) {
      handle(event);
      if (quit_) return;
    }
  }
  // The last part of a millisecond, to the nanosecond.
  sleep_until(next);
}

bool Shell::needs_pacing() const {
  // Without vsync the swap returns at once; a minimised or hidden window has no swap
  // that could wait for the display either.
  return !vsync_ || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void Shell::run() {
  while (!quit_) {
    if (!frame_due(Clock::now())) wait_for_event();
    drain_events();
    if (quit_) break;
    if (!frame_due(Clock::now())) continue;
    if (needs_pacing()) {
      auto next = last_frame_ + frame_period_;
      if (Clock::now() < next) {
        pace_until(next);
        drain_events();
        if (quit_) break;
      }
    }
    frame();
  }
}

void Shell::apply_display_metrics() {
  // ImGui works in logical points; the backend filled in window units.
  ImGuiIO& io = ImGui::GetIO();
  int w = 0;
  int h = 0;
  int drawable_w = 0;
  int drawable_h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &drawable_w, &drawable_h);
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0) w = h = 0;
  io.DisplaySize = ImVec2(static_cast<float>(w) / scale_, static_cast<float>(h) / scale_);
  if (w > 0 && h > 0) {
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(drawable_w) / static_cast<float>(w) * scale_,
                                        static_cast<float>(drawable_h) / static_cast<float>(h) * scale_);
  }
  if (io.MousePos.x != -FLT_MAX && io.MousePos.y != -FLT_MAX) {
    io.MousePos = ImVec2(io.MousePos.x / scale_, io.MousePos.y / scale_);
  }
}

void Shell::frame() {
  Clock::time_point start = Clock::now();
  // Some drivers accept a swap interval and still return from the swap at once: frames
  // that keep coming at more than twice the display rate mean the loop must pace itself.
  if (vsync_ && start - last_frame_ < frame_period_ / 2) {
    if (++fast_frames_ >= FAST_FRAMES_WITHOUT_VSYNC) vsync_ = false;
  } else {
    fast_frames_ = 0;
  }
  last_frame_ = start;
  repaint_->begin_frame(start);
  if (settle_ > 0) --settle_;

  InputSnapshot& input = gui_->snapshot();
  input = std::move(pending_);
  pending_ = InputSnapshot{};
  input.held = held_keys_from_sdl();
  app_->inspect_input(input);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  apply_display_metrics();
  ImGui::NewFrame();
  app_->pre_update(*gui_);
  app_->update(*gui_);
  ImGui::Render();
  if (auto title = gui_->take_title()) SDL_SetWindowTitle(window_, title->c_str());
  draw();
  grow_fonts();

  if (store_ && Clock::now() - last_save_ > app_->autosave_period()) save();
}

void Shell::draw() {
  int w = 0;
  int h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0 || w <= 0 || h <= 0) return;
  glViewport(0, 0, w, h);
  std::array<float, 4> colour = app_->clear_colour().value_or(DEFAULT_CLEAR_COLOUR);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  SDL_GL_SwapWindow(window_);
  mark_frame_drawn();
}

void Shell::save() {
  if (!store_) return;
  WindowState state = normal_size_;
  state.maximized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
  store_->write_entry(WINDOW_ENTRY, window_state_text(state));
  if (app_->keep_ui_memory()) {
    std::size_t size = 0;
    const char* memory = ImGui::SaveIniSettingsToMemory(&size);
    store_->write_entry(UI_MEMORY_ENTRY, std::string(memory, size));
  }
  app_->save_settings(*store_);
  store_->flush();
  last_save_ = Clock::now();
}

void Shell::after_dialog() {
  // Keys, clicks and touches made while the dialog had the screen were meant for it, not
  // for the console: drop them. Window, drop and device events stay.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
  SDL_FlushEvents(SDL_FINGERDOWN, SDL_MULTIGESTURE);
  // ImGui's key state follows SDL's, which saw the releases that were dropped.
  ImGuiIO& io = ImGui::GetIO();
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  for (int i = 0; i < IM_ARRAYSIZE(io.KeysDown); ++i) io.KeysDown[i] = i < count && keys[i] != 0;
  SDL_Keymod mods = SDL_GetModState();
  io.KeyShift = (mods & KMOD_SHIFT) != 0;
  io.KeyCtrl = (mods & KMOD_CTRL) != 0;
  io.KeyAlt = (mods & KMOD_ALT) != 0;
  io.KeySuper = (mods & KMOD_GUI) != 0;
  // Redraw at once, whatever the pace was before the wait.
  settle_ = SETTLE_FRAMES;
  last_frame_ = Clock::time_point{};
}

void Shell::finish() {
  save();
  app_->on_exit();
  // Textures owned by the app need the GL context: the app goes first.
  app_.reset();
}

}  // namespace

std::string run_shell(const std::string& app_name, const WindowOptions& options, AppCreator creator) {
  Shell shell;
  if (std::string error = shell.start(app_name, options); !error.empty()) return error;
  if (std::string error = shell.create_app(creator); !error.empty()) return error;
  shell.run();
  shell.finish();
  return {};
}

}  // namespace quilm
