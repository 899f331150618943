#pragma once
// One row of the weekly games list: the entry's title and age, its two thumbnails, a three-state
// download status (0 download button, 1 downloading, 2 downloaded), and a click that
// downloads the entry's asset package or, once it is cached and its hero template loaded,
// launches the round with that template and its background.
//
// A failed download puts the row back to a retry control with a short reason under the title;
// a package without a playable hero template says the game cannot be played; a picture that
// does not load leaves a placeholder. A reused cell shows only its current entry: results of
// tasks started for an earlier entry are dropped when they arrive.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalogue/GameEntity.h"
#include "engine/Object.h"
#include "engine/Render.h"
#include "engine/Task.h"

namespace engine {
class App;
class Localization;
class UiImage;
class UiLabel;
}  // namespace engine

// The device's local clock as a plain clock value, comparable with catalogue date-times.
GameEntity::ClockValue localClockNow(engine::App& app);

// "just now", "N hour(s) ago", "N day(s) ago", "N month(s) ago", "N year(s) ago" in the current
// language, for a release `released` seen at `now`.
std::string releaseAgeText(engine::Localization& i18n, GameEntity::ClockValue now, GameEntity::ClockValue released);

// The address of the picture to draw an image file record in a box of `boxWidth` x `boxHeight`
// pixels: its smallest rendition that is at least the box (with `keepAspect`, the picture is
// fitted inside the box, so one side reaching the box's is enough), else the file itself.
// Renditions without a size or an address are never chosen. Nothing without a record.
std::optional<std::string> imageAddressFor(const GameEntity::Attributes* file, float boxWidth, float boxHeight,
                                           bool keepAspect);

// The linked file records of an entry, when it has them.
const GameEntity::Attributes* backgroundFile(const GameEntity::Data& entry);
const GameEntity::Attributes* heroFile(const GameEntity::Data& entry);
// The asset package's address as the entry gives it.
std::optional<std::string> packagePath(const GameEntity::Data& entry);

class WeeklyGameItem : public engine::Component {
  POUNCEO_COMPONENT(WeeklyGameItem)
 public:
  // The row's pieces, made by the list's row template.
  struct Parts {
    engine::UiImage& backgroundImage;
    engine::UiImage& heroImage;
    engine::UiLabel& dateAdded;
    engine::UiLabel& title;  // the entry's "Title"
    engine::GameObject& loadingImage;
    engine::GameObject& downloadButton;
    engine::GameObject& downloadLoadingAnim;
    engine::GameObject& downloadedTick;
    // Shown in place of the download button after a failed download.
    engine::GameObject& retryButton;
    // Why the last download failed or why the game cannot be played, in place of the age.
    engine::UiLabel& problemText;
    // Shown in the hero's place when its picture does not load.
    engine::GameObject& heroPlaceholder;
  };
  explicit WeeklyGameItem(const Parts& parts) : parts_(parts) {}

  std::shared_ptr<engine::ObjectTemplate> heroTemplate;
  std::shared_ptr<const GameEntity::Data> gameDataFromJson;

  void SettingUp(std::shared_ptr<const GameEntity::Data> data, int32_t index);
  void CheckIfPackageCached();
  void ClickOnCurrentGame();
  void SetLoadingStatus(int32_t status);
  engine::Task LoadImg(std::string url, engine::UiImage& img, bool isBg);
  engine::Task DownloadCurrentGameProcess(std::string url, bool isSilentDownload);
  void StartGameIfCached();

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;

 private:
  // Puts the cell back to how the template made it, for a cell that showed another entry.
  void clearShownEntry();
  std::optional<std::string> address(const std::optional<std::string>& relative);
  // The address of the picture for `file` drawn in `img`.
  std::optional<std::string> pictureAddress(const GameEntity::Attributes* file, const engine::UiImage& img);
  // Why the current entry cannot be downloaded; empty when it can.
  std::string missingForDownload() const;
  // Why the loaded state cannot launch; empty when it can.
  std::string missingForLaunch(engine::TexturePtr* background);
  std::string entryName() const;
  // Shows the reason (a translation key) in place of the age; with `retry`, the retry control
  // in place of the status, otherwise no status at all. An empty key clears it.
  void showProblem(const std::string& key, bool retry);

  Parts parts_;
  bool isCached = false;
  std::string baseUrl;

  uint64_t shownEntry_ = 0;       // bumped by every set-up; tasks drop results for older values
  int packageTasks_ = 0;          // package tasks still running
  bool interrupted_ = false;      // hiding the cell ended some of its tasks
  bool refreshPending_ = false;   // shown again after an interruption: set the entry up anew
  std::string templateProblem_;   // why heroTemplate is empty after a load
  std::string problemKey_;        // the reason shown, if any
};
