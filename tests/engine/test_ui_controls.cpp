// UI controls driven through the same touch, wheel and text input paths as a player's.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/UiControls.h"
#include "tests/support/TestApp.h"

using engine::GameObject;
using engine::Vec2;
using testing_support::TestApp;

namespace {

// A headless app with an empty scene holding one full-screen canvas.
struct UiFixture {
  TestApp t{std::string{}, false};
  GameObject* canvas = nullptr;
  UiFixture() {
    t->registerScene("Ui", [](engine::App&, engine::Scene&) {});
    t->loadSceneNow("Ui");
    canvas = t->activeScene()->createObject("Canvas");
    canvas->addComponent<engine::Canvas>();
  }
  // A node centred at `screen` (the canvas covers the reference screen).
  GameObject* node(const std::string& name, Vec2 screen, Vec2 size) {
    GameObject* o = canvas->addChild(name);
    o->transform().localPosition = {screen.x - 960, screen.y - 540};
    o->transform().size = size;
    return o;
  }
  void drag(Vec2 from, Vec2 to, int steps) {
    auto& in = t->input();
    in.fingerDown(0, from);
    t.frames(1);
    for (int i = 1; i <= steps; ++i) {
      in.fingerMove(0, from + (to - from) * (static_cast<float>(i) / steps));
      t.frames(1);
    }
    in.fingerUp(0, to);
    t.frames(1);
  }
  void wheel(float steps, Vec2 at) {
    t->input().wheel(steps, at);
    t.frames(1);
  }
};

}  // namespace

TEST(UiControls, ToggleClickFlipsAndShowsCheckmark) {
  UiFixture f;
  auto* toggle = f.node("Toggle", {300, 300}, {400, 120})->addComponent<engine::UiToggle>();
  std::vector<bool> seen;
  toggle->onValueChanged.addListener([&](bool on) { seen.push_back(on); });
  f.t.frames(1);
  EXPECT_FALSE(toggle->checkmark()->activeSelf());

  f.t.tap({300, 300});
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(toggle->checkmark()->activeSelf());
  f.t.tap({300, 300});
  f.t.tap({900, 900});  // outside: no change
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));

  // From code: notifies only when asked to and only on a change.
  toggle->setIsOn(true, false);
  toggle->setIsOn(true);
  EXPECT_TRUE(toggle->setValueBool(false));
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false}));

  toggle->interactable = false;
  f.t.tap({300, 300});
  EXPECT_FALSE(toggle->isOn());
}

TEST(UiControls, ToggleGroupKeepsOneTabOn) {
  UiFixture f;
  auto* group = f.canvas->addComponent<engine::UiToggleGroup>();
  auto* a = f.node("A", {300, 200}, {300, 120})->addComponent<engine::UiToggle>();
  auto* b = f.node("B", {800, 200}, {300, 120})->addComponent<engine::UiToggle>();
  a->setIsOn(true);
  a->setGroup(group);
  b->setGroup(group);
  std::vector<bool> aSeen;
  a->onValueChanged.addListener([&](bool on) { aSeen.push_back(on); });
  f.t.frames(1);

  f.t.tap({800, 200});
  EXPECT_TRUE(b->isOn());
  EXPECT_FALSE(a->isOn());
  EXPECT_EQ(aSeen, std::vector<bool>{false});
  f.t.tap({800, 200});  // tapping the tab that is on leaves it on
  EXPECT_TRUE(b->isOn());
  EXPECT_EQ(group->activeToggle(), b);
}

TEST(UiControls, AGroupAndToggleThatNeverWokeComeApartSafely) {
  // A list whose spare rows were hidden before they were ever shown: the rows never woke.
  for (bool groupAwake : {true, false}) {
    UiFixture f;
    GameObject* list = f.node("List", {500, 500}, {400, 400});
    if (!groupAwake) list->setActive(false);
    auto* group = list->addComponent<engine::UiToggleGroup>();
    GameObject* spare = list->addChild("Spare");
    spare->setActive(false);
    spare->addChild("Row")->addComponent<engine::UiToggle>()->setGroup(group);
    auto* shown = list->addChild("Shown")->addComponent<engine::UiToggle>();
    shown->setGroup(group);
    f.t.frames(1);
    list->destroy();
    f.t.frames(1);  // under AddressSanitizer a dangling link fails here
  }
}

TEST(UiControls, SliderFollowsTrackTapsAndDrags) {
  UiFixture f;
  // 740 wide and 100 tall: the track runs 640 px, from x = 660 to 1300 on screen.
  auto* slider = f.node("Slider", {980, 500}, {740, 100})->addComponent<engine::UiSlider>();
  std::vector<float> seen;
  slider->onValueChanged.addListener([&](float v) { seen.push_back(v); });
  f.t.frames(1);

  f.t.tap({660 + 160, 500});
  EXPECT_NEAR(slider->value(), 0.25f, 1e-4f);
  EXPECT_NEAR(slider->fill()->fillAmount, 0.25f, 1e-4f);
  f.drag({820, 500}, {1500, 520}, 4);  // past the end: clamps
  EXPECT_FLOAT_EQ(slider->value(), 1.f);
  EXPECT_NEAR(slider->handle()->transform().localPosition.x, 320.f, 1e-3f);
  ASSERT_FALSE(seen.empty());
  EXPECT_NEAR(seen.front(), 0.25f, 1e-4f);
  EXPECT_FLOAT_EQ(seen.back(), 1.f);
}

TEST(UiControls, SliderCodeSetValuesAndWholeNumbers) {
  UiFixture f;
  auto* slider = f.node("Slider", {960, 500}, {740, 100})->addComponent<engine::UiSlider>();
  std::vector<float> seen;
  slider->onValueChanged.addListener([&](float v) { seen.push_back(v); });

  slider->setValue(0.5f);   // from code: fires, as a player's change would
  slider->setValue(0.5f);   // no change: silent
  slider->setValueWithoutNotify(0.8f);
  slider->setValue(7.f);    // clamps to 1
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.f}));

  slider->minValue = 0;
  slider->maxValue = 10;
  slider->wholeNumbers = true;
  EXPECT_TRUE(slider->setValueNumber(3.6f));
  EXPECT_FLOAT_EQ(slider->value(), 4.f);
  f.t.tap({640 + 640 * 0.33f, 500});  // 3.3 rounds to 3
  EXPECT_FLOAT_EQ(slider->value(), 3.f);
  EXPECT_FALSE(slider->setValueNumber(std::nanf("")));
  EXPECT_FLOAT_EQ(slider->value(), 3.f);
}

namespace {

// A scroll view over `rows` rows of 100 px stacked by a VerticalLayout.
template <class View>
View* makeList(UiFixture& f, int rows, Vec2 centre = {960, 540}) {
  auto* view = f.node("List", centre, {600, 400})->template addComponent<View>();
  auto& content = view->content();
  content.template addComponent<engine::VerticalLayout>();
  for (int i = 0; i < rows; ++i) {
    GameObject* row = content.addChild("Row" + std::to_string(i));
    row->transform().size = {0, 100};
    row->template addComponent<engine::UiImage>();
  }
  f.t.frames(1);
  return view;
}

}  // namespace

TEST(UiControls, ScrollViewDragWheelAndNormalizedPosition) {
  UiFixture f;
  auto* view = makeList<engine::UiScrollView>(f, 10);  // 1000 px of content in 400: 600 to scroll
  view->inertia = false;
  EXPECT_FLOAT_EQ(view->contentSize().y, 1000.f);
  EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 1.f);
  std::vector<Vec2> seen;
  view->onValueChanged.addListener([&](Vec2 n) { seen.push_back(n); });

  f.drag({960, 600}, {960, 450}, 3);  // finger up 150 px: content follows
  EXPECT_NEAR(view->scrollOffset().y, 150.f, 1e-3f);
  EXPECT_NEAR(view->verticalNormalizedPosition(), 0.75f, 1e-4f);
  EXPECT_FALSE(seen.empty());

  f.wheel(-1, {960, 540});  // a step down moves 120 px on at once
  EXPECT_NEAR(view->scrollOffset().y, 270.f, 1e-3f);
  f.wheel(-10, {960, 540});
  EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 0.f);
  f.wheel(1, {200, 100});  // outside the view: ignored
  EXPECT_FLOAT_EQ(view->verticalNormalizedPosition(), 0.f);

  view->setVerticalNormalizedPosition(0.5f);
  EXPECT_NEAR(view->scrollOffset().y, 300.f, 1e-3f);
  // Row 0's centre is 50 px below the content's top: 950 px above its lower-left corner.
  const Vec2 p = view->contentPointFromBottomLeft(*view->content().find("Row0"));
  EXPECT_NEAR(p.x, 300.f, 1e-3f);
  EXPECT_NEAR(p.y, 950.f, 1e-3f);

  // Content that fits does not scroll, whatever is asked.
  auto* small = makeList<engine::UiScrollView>(f, 2, {960, 540});
  small->setVerticalNormalizedPosition(0.2f);
  f.wheel(-3, {960, 540});
  EXPECT_FLOAT_EQ(small->verticalNormalizedPosition(), 1.f);
}

TEST(UiControls, DragStartingOnAButtonRowScrollsInsteadOfClicking) {
  UiFixture f;
  auto* view = makeList<engine::UiScrollView>(f, 10);
  view->inertia = false;
  int clicks = 0;
  for (const auto& row : view->content().children())
    row->addComponent<engine::UiButton>()->addListener([&clicks] { ++clicks; });
  f.t.frames(1);

  f.drag({960, 560}, {960, 500}, 3);  // row 2, travels 60 px up within the row
  EXPECT_EQ(clicks, 0);
  EXPECT_NEAR(view->scrollOffset().y, 60.f, 1e-3f);
  f.drag({960, 560}, {975, 565}, 2);  // a jittery tap stays a tap
  EXPECT_EQ(clicks, 1);
  EXPECT_NEAR(view->scrollOffset().y, 60.f, 1e-3f);
}

TEST(UiControls, ScrollViewInertiaCoastsAfterAFlick) {
  UiFixture f;
  auto* view = makeList<engine::UiScrollView>(f, 50);
  f.drag({960, 700}, {960, 400}, 3);
  const float released = view->scrollOffset().y;
  f.t.frames(5);
  EXPECT_GT(view->scrollOffset().y, released);
  f.t.frames(600);
  EXPECT_FLOAT_EQ(view->velocity().y, 0.f);  // comes to rest
}

TEST(UiControls, SmoothScrollRectGlidesToTheWheelTarget) {
  UiFixture f;
  auto* view = makeList<engine::SmoothScrollRect>(f, 10);
  view->inertia = false;
  EXPECT_TRUE(view->smoothScrolling);
  EXPECT_FLOAT_EQ(view->smoothScrollTime, 0.08f);
  const float stepShare = 120.f / 600.f;

  f.wheel(-1, {960, 540});  // first frame of the glide: 1/60 s of 0.08 s
  const float n1 = view->verticalNormalizedPosition();
  EXPECT_NEAR(n1, 1.f - stepShare * (1.f / 60 / 0.08f), 1e-4f);
  f.t.frames(1);  // constant speed: the same distance again
  EXPECT_NEAR(view->verticalNormalizedPosition(), 1.f - 2 * (1.f - n1), 1e-4f);
  f.t.frames(3);  // 5 frames > 0.08 s: arrived
  EXPECT_NEAR(view->verticalNormalizedPosition(), 1.f - stepShare, 1e-4f);
  EXPECT_FALSE(view->animating());

  // A second step during a glide first completes the glide, then glides on from its end.
  f.wheel(-1, {960, 540});
  f.wheel(-1, {960, 540});
  f.t.frames(5);
  EXPECT_NEAR(view->verticalNormalizedPosition(), 1.f - 3 * stepShare, 1e-4f);

  // Off: the step applies at once.
  view->smoothScrolling = false;
  f.wheel(1, {960, 540});
  EXPECT_NEAR(view->verticalNormalizedPosition(), 1.f - 2 * stepShare, 1e-4f);
  EXPECT_FALSE(view->animating());

  // Dragging is unchanged and stops a glide.
  view->smoothScrolling = true;
  f.wheel(1, {960, 540});
  f.drag({960, 500}, {960, 600}, 2);
  EXPECT_FALSE(view->animating());
}

TEST(UiControls, InputFieldTypingBackspaceAndLimit) {
  UiFixture f;
  auto* field = f.node("Name", {960, 300}, {900, 130})->addComponent<engine::UiInputField>();
  field->characterLimit = 5;
  field->setPlaceholder("Name");
  std::vector<std::string> changes, ends;
  field->onValueChanged.addListener([&](const std::string& s) { changes.push_back(s); });
  field->onEndEdit.addListener([&](const std::string& s) { ends.push_back(s); });
  auto& in = f.t->input();
  f.t.frames(1);

  in.typeText("ignored");  // not focused yet
  f.t.frames(1);
  EXPECT_EQ(field->text(), "");
  EXPECT_TRUE(field->placeholderLabel()->gameObject().activeSelf());

  f.t.tap({960, 300});
  ASSERT_TRUE(field->isFocused());
  in.typeText("K\xC3\xA4t\xF0\x9F\x90\xB1");  // "Kät🐱"
  f.t.frames(1);
  EXPECT_EQ(field->text(), "K\xC3\xA4t\xF0\x9F\x90\xB1");
  in.pressBackspace();  // the whole four-byte emoji goes
  f.t.frames(1);
  EXPECT_EQ(field->text(), "K\xC3\xA4t");
  in.typeText("\xF0\x9F\x98\xBA\xF0\x9F\x98\xBAxyz");  // only two of five more code points fit
  f.t.frames(1);
  EXPECT_EQ(field->text(), "K\xC3\xA4t\xF0\x9F\x98\xBA\xF0\x9F\x98\xBA");
  EXPECT_EQ(engine::utf8Length(field->text()), 5u);
  in.pressBackspace();
  in.pressBackspace();
  in.pressBackspace();
  f.t.frames(1);
  EXPECT_EQ(field->text(), "K\xC3\xA4");

  in.pressEnter();
  f.t.frames(1);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(changes.size(), 4u);
  EXPECT_EQ(ends, std::vector<std::string>{"K\xC3\xA4"});

  // Automation sets the text as typing would.
  EXPECT_TRUE(field->setValueText("Tom"));
  EXPECT_EQ(*field->valueText(), "Tom");
  EXPECT_EQ(changes.back(), "Tom");
  EXPECT_FALSE(field->placeholderLabel()->gameObject().activeSelf());

  // A tap elsewhere ends an edit.
  f.t.tap({960, 300});
  f.t.tap({100, 1000});
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ends.size(), 2u);
}

TEST(UiControls, InputFieldTakesAnyBytesSafely) {
  struct Case {
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},              // stray byte
      {"\xC3", "\xEF\xBF\xBD"},                        // cut-off sequence
      {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"tab\there\nline\r", "tabhereline"},           // control characters on one line
  };
  for (const Case& c : cases) {
    UiFixture f;
    auto* field = f.node("Field", {960, 300}, {900, 130})->addComponent<engine::UiInputField>();
    f.t.frames(1);
    f.t.tap({960, 300});
    f.t->input().typeText(c.typed);
    f.t.frames(1);
    EXPECT_EQ(field->text(), c.expected) << "typed: " << c.typed;
    // Backspace over whatever came in never leaves a broken sequence.
    f.t->input().pressBackspace();
    f.t.frames(1);
    EXPECT_EQ(engine::sanitizeUtf8(field->text()), field->text());
  }
}

TEST(UiControls, VerticalLayoutStacksActiveChildrenInOrder) {
  UiFixture f;
  GameObject* box = f.node("Box", {960, 540}, {500, 0});
  auto* layout = box->addComponent<engine::VerticalLayout>();
  layout->spacing = 10;
  layout->paddingTop = 20;
  layout->paddingBottom = 30;
  const float heights[] = {100, 50, 80};
  std::vector<GameObject*> rows;
  for (float h : heights) {
    rows.push_back(box->addChild("R"));
    rows.back()->transform().size = {0, h};
  }
  f.t.frames(1);
  // 20 + 100 + 10 + 50 + 10 + 80 + 30
  EXPECT_FLOAT_EQ(box->transform().size.y, 300.f);
  EXPECT_FLOAT_EQ(rows[0]->transform().localPosition.y, -150 + 20 + 50);
  EXPECT_FLOAT_EQ(rows[1]->transform().localPosition.y, -150 + 130 + 25);
  EXPECT_FLOAT_EQ(rows[2]->transform().size.x, 500.f);

  // A hidden row leaves no gap; reordering and growth are picked up the next frame.
  rows[1]->setActive(false);
  rows[2]->setSiblingIndex(0);
  rows[0]->transform().size.y = 200;
  f.t.frames(1);
  EXPECT_FLOAT_EQ(box->transform().size.y, 20 + 80 + 10 + 200 + 30);
  EXPECT_LT(rows[2]->transform().localPosition.y, rows[0]->transform().localPosition.y);
  EXPECT_FLOAT_EQ(rows[0]->transform().localPosition.y, -170 + 20 + 80 + 10 + 100);
}

TEST(UiControls, FiveThousandRowsScrollCheaply) {
  UiFixture f;
  auto* view = makeList<engine::UiScrollView>(f, 5000);
  EXPECT_FLOAT_EQ(view->contentSize().y, 500000.f);
  f.t.frames(5);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) f.wheel(-1, {960, 540});
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 20;
  // Generous for sanitizer builds; a release build takes a small share of this.
  // generous: sanitizers and a loaded machine; a quadratic layout takes seconds
  EXPECT_LT(ms, 100.0 * testing_support::slowdown());
  EXPECT_NEAR(view->scrollOffset().y, 2400.f, 1e-2f);
}

namespace {

struct Rows : engine::RecyclingListDataSource {
  int count = 0;
  std::vector<int> setUps;
  int itemCount() override { return count; }
  void setUpCell(GameObject& cell, int index) override {
    setUps.push_back(index);
    cell.setName("Cell" + std::to_string(index));
  }
};

}  // namespace

TEST(UiControls, RecyclingListMakesOnlyVisibleCellsAndReusesThem) {
  UiFixture f;
  Rows rows;
  rows.count = 1000;
  GameObject* obj = f.node("Games", {960, 540}, {800, 600});
  auto* list = obj->addComponent<engine::RecyclingListView>();
  list->rowHeight = 180;
  list->spacing = 20;  // 200 px per row: three rows fill the view
  list->dataSource = &rows;
  int built = 0;
  list->cellTemplate = std::make_shared<engine::ObjectTemplate>("Cell", [&built](GameObject& root) {
    ++built;
    root.addComponent<engine::UiImage>();
  });
  list->scrollView().inertia = false;
  f.t.frames(1);

  EXPECT_EQ(list->visibleIndices(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FLOAT_EQ(list->scrollView().contentSize().y, 1000 * 200.f - 20);
  GameObject* cell1 = list->cellForIndex(1);
  ASSERT_NE(cell1, nullptr);
  EXPECT_EQ(cell1->name(), "Cell1");
  EXPECT_FLOAT_EQ(cell1->transform().size.x, 800.f);

  // Scroll down by 2.5 rows, then far: the same few cells show the new rows.
  list->scrollView().setScrollOffset({0, 500});
  f.t.frames(1);
  EXPECT_EQ(list->visibleIndices(), (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_EQ(list->cellForIndex(2)->name(), "Cell2");
  list->scrollView().setVerticalNormalizedPosition(0);
  f.t.frames(1);
  EXPECT_EQ(list->visibleIndices(), (std::vector<int>{997, 998, 999}));
  EXPECT_EQ(list->cellForIndex(999)->name(), "Cell999");
  EXPECT_LE(built, 6);
  EXPECT_EQ(static_cast<int>(list->cellCount()), built);

  // A row's cell sits where the row is: the last row ends at the content's bottom.
  const auto& t999 = list->cellForIndex(999)->transform();
  EXPECT_FLOAT_EQ(t999.localPosition.y + t999.size.y / 2, list->scrollView().contentSize().y / 2);

  // Idle frames set nothing up again; a reload after the count shrinks does.
  const size_t before = rows.setUps.size();
  f.t.frames(3);
  EXPECT_EQ(rows.setUps.size(), before);
  rows.count = 2;
  list->reloadData();
  f.t.frames(1);
  EXPECT_EQ(list->visibleIndices(), (std::vector<int>{0, 1}));
  EXPECT_FLOAT_EQ(list->scrollView().verticalNormalizedPosition(), 1.f);
  EXPECT_EQ(list->cellForIndex(0)->name(), "Cell0");
}

namespace {

// One press pattern on a hold button at (500, 500): how long the finger stays, how far it
// drifts by the end, and whether a second finger rests elsewhere or lands meanwhile.
struct HoldCase {
  const char* what;
  int frames;
  float drift;
  bool otherFingerBefore;
  int otherFingerLandsAt;  // frame of the hold, -1: never
  float timeScale;
  bool fires;
  // The --autoplay cat's touches: the other fingers', the press's own.
  bool othersSimulated = false;
  bool pressSimulated = false;
  bool otherLandsOnTheButton = false;
};

}  // namespace

TEST(UiControls, HoldButtonFiresOnlyOnAStillLoneHoldOfItsTime) {
  const HoldCase cases[] = {
      {"a tap", 1, 0, false, -1, 1, false},
      {"half a second", 30, 0, false, -1, 1, false},
      {"just short of a second", 58, 0, false, -1, 1, false},
      {"a second, still", 62, 0, false, -1, 1, true},
      {"a second, a small tremble", 62, 12, false, -1, 1, true},
      {"a second while the game is paused", 62, 0, false, -1, 0, true},
      {"a second, sliding away", 70, 60, false, -1, 1, false},
      {"a second, another paw resting", 70, 0, true, -1, 1, false},
      {"a second, another paw lands", 70, 0, false, 40, 1, false},
      {"a second, the simulated cat's paws resting and landing", 70, 0, true, 40, 1, true, true},
      {"a second, a simulated paw lands on the button", 70, 0, false, 40, 1, true, true, false, true},
      {"the simulated cat's own still second", 62, 0, false, -1, 1, true, false, true},
      {"the simulated cat's second, another of its paws lands", 70, 0, false, 40, 1, false, true, true},
      {"the simulated cat's second, a real finger rests", 70, 0, true, -1, 1, false, false, true},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.what);
    UiFixture f;
    auto* b = f.node("Hold", {500, 500}, {200, 200})->addComponent<engine::UiHoldButton>();
    int clicks = 0;
    b->addListener([&] { ++clicks; });
    f.t->time().timeScale = c.timeScale;
    f.t.frames(1);
    auto& in = f.t->input();
    const Vec2 landsAt = c.otherLandsOnTheButton ? Vec2{540, 520} : Vec2{1500, 200};
    if (c.otherFingerBefore) in.fingerDown(7, {1500, 900}, c.othersSimulated);
    in.fingerDown(0, {500, 500}, c.pressSimulated);
    for (int i = 1; i <= c.frames; ++i) {
      in.fingerMove(0, {500 + c.drift * static_cast<float>(i) / static_cast<float>(c.frames), 500});
      if (i == c.otherFingerLandsAt) in.fingerDown(8, landsAt, c.othersSimulated);
      if (i == c.otherFingerLandsAt + 5) in.fingerMove(8, landsAt + Vec2{50, 0});
      f.t.frames(1);
    }
    const int beforeRelease = clicks;
    in.fingerUp(0, {500 + c.drift, 500});
    in.fingerUp(7, {1500, 900});
    in.fingerUp(8, landsAt);
    f.t.frames(2);
    EXPECT_EQ(clicks, c.fires ? 1 : 0);
    EXPECT_EQ(beforeRelease, clicks);  // it fires while held, never on release
    EXPECT_EQ(b->hintShown(), !c.fires);
    EXPECT_EQ(b->ring()->fillAmount, 0.f);
  }
}

TEST(UiControls, HoldButtonRingFillsWhileHeldAndHintFades) {
  UiFixture f;
  auto* b = f.node("Hold", {500, 500}, {200, 200})->addComponent<engine::UiHoldButton>();
  int clicks = 0;
  b->addListener([&] { ++clicks; });
  f.t.frames(1);
  EXPECT_TRUE(b->caption()->gameObject().activeInHierarchy());
  EXPECT_FALSE(b->hintShown());

  auto& in = f.t->input();
  in.fingerDown(0, {500, 500});
  f.t.frames(31);
  EXPECT_NEAR(b->ring()->fillAmount, 0.5f, 0.05f);
  EXPECT_TRUE(b->holding());
  f.t.frames(30);
  EXPECT_EQ(clicks, 1);
  f.t.frames(60);  // held on past the full ring: still one press, the ring stays full
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b->ring()->fillAmount, 1.f);
  in.fingerUp(0, {500, 500});
  f.t.frames(1);
  EXPECT_FALSE(b->hintShown());

  // A tap: the hint replaces the caption for a moment, then the caption is back.
  f.t.tap({500, 500});
  EXPECT_TRUE(b->hintShown());
  EXPECT_FALSE(b->caption()->gameObject().activeInHierarchy());
  f.t.frames(static_cast<int>(b->hintSeconds * 60) + 2);
  EXPECT_FALSE(b->hintShown());
  EXPECT_TRUE(b->caption()->gameObject().activeInHierarchy());
  EXPECT_EQ(clicks, 1);

  // Caption and hint stay on screen next to an edge.
  GameObject* corner = f.node("Corner", {80, 80}, {150, 150});
  auto* edge = corner->addComponent<engine::UiHoldButton>();
  f.t.tap({80, 80});
  for (engine::UiLabel* l : {edge->caption(), edge->hint()}) {
    const engine::Rect r = engine::screenRect(l->gameObject());
    EXPECT_GE(r.x, 0.f);
    EXPECT_LE(r.x + r.w, engine::kReferenceWidth);
  }
}

TEST(UiControls, OneHintAtATimeAndNeighbouringCaptionsStepAside) {
  // Two buttons whose captions fit side by side while the wider hint does not; one far off.
  UiFixture f;
  auto* left = f.node("Left", {800, 500}, {240, 240})->addComponent<engine::UiHoldButton>();
  auto* right = f.node("Right", {1120, 500}, {240, 240})->addComponent<engine::UiHoldButton>();
  auto* far = f.node("Far", {1700, 500}, {240, 240})->addComponent<engine::UiHoldButton>();
  f.t.frames(1);
  auto shown = [](engine::UiHoldButton* b) { return b->caption()->gameObject().activeInHierarchy(); };
  auto clear = [](engine::UiHoldButton* a, engine::UiHoldButton* b) {
    const engine::Rect r = engine::screenRect(a->hint()->gameObject()), c = engine::screenRect(b->caption()->gameObject());
    return r.x + r.w <= c.x || c.x + c.w <= r.x;
  };
  ASSERT_TRUE(shown(left) && shown(right) && shown(far));
  ASSERT_FALSE(clear(left, right)) << "the fixture must make the hint reach the neighbour";

  f.t.tap({800, 500});
  EXPECT_TRUE(left->hintShown());
  EXPECT_FALSE(shown(right)) << "the caption under the hint steps aside";
  EXPECT_TRUE(shown(far));

  f.t.tap({1120, 500});
  EXPECT_FALSE(left->hintShown()) << "the newer hint ends the older";
  EXPECT_TRUE(right->hintShown());
  EXPECT_FALSE(shown(left));
  EXPECT_TRUE(shown(far));

  f.t.frames(static_cast<int>(right->hintSeconds * 60) + 2);
  EXPECT_FALSE(right->hintShown());
  EXPECT_TRUE(shown(left) && shown(right) && shown(far));

  // A line of explanation in the hint's place makes way while it shows.
  GameObject* note = f.node("Note", {1700, 700}, {600, 50});
  far->hintCovers.push_back(note);
  f.t.tap({1700, 500});
  EXPECT_FALSE(note->activeSelf());
  f.t.frames(static_cast<int>(far->hintSeconds * 60) + 2);
  EXPECT_TRUE(note->activeSelf());
}

TEST(UiControls, BackKeyHeldPressesTheTopmostBackButton) {
  UiFixture f;
  auto* below = f.node("Below", {300, 300}, {150, 150})->addComponent<engine::UiHoldButton>();
  GameObject* top = f.t->activeScene()->createObject("TopCanvas");
  top->addComponent<engine::Canvas>()->sortOrder = 5;
  GameObject* n = top->addChild("Top");
  n->transform().size = {150, 150};
  auto* above = n->addComponent<engine::UiHoldButton>();
  auto* unbound = f.node("Unbound", {900, 300}, {150, 150})->addComponent<engine::UiHoldButton>();
  below->backKey = above->backKey = true;
  std::vector<std::string> pressed;
  below->addListener([&] { pressed.push_back("below"); });
  above->addListener([&] { pressed.push_back("above"); });
  unbound->addListener([&] { pressed.push_back("unbound"); });
  f.t.frames(1);
  auto& in = f.t->input();
  auto back = [&](int frames) {
    in.backKeyDown();
    f.t.frames(frames);
    in.backKeyUp();
    f.t.frames(2);
  };

  back(20);  // a short press: the hint only
  EXPECT_TRUE(pressed.empty());
  EXPECT_TRUE(above->hintShown());
  EXPECT_FALSE(below->hintShown());

  back(62);
  EXPECT_EQ(pressed, std::vector<std::string>{"above"});

  in.fingerDown(9, {1500, 900}, true);  // the simulated cat's paw does not spoil it
  back(62);
  in.fingerUp(9, {1500, 900});
  f.t.frames(1);
  EXPECT_EQ(pressed, (std::vector<std::string>{"above", "above"}));
  // ... nor does one pressing the button itself and sliding off while the key is held.
  in.fingerDown(9, {960, 540}, true);
  f.t.frames(5);
  in.backKeyDown();
  for (int i = 0; i < 62; ++i) {
    if (i == 20) in.fingerMove(9, {1060, 540});
    f.t.frames(1);
  }
  in.backKeyUp();
  in.fingerUp(9, {1060, 540});
  f.t.frames(2);
  EXPECT_EQ(pressed, (std::vector<std::string>{"above", "above", "above"}));

  top->setActive(false);
  in.fingerDown(0, {1500, 900});  // a paw on the screen spoils the key's hold
  back(62);
  in.fingerUp(0, {1500, 900});
  f.t.frames(1);
  EXPECT_EQ(pressed, (std::vector<std::string>{"above", "above", "above"}));
  back(62);
  EXPECT_EQ(pressed, (std::vector<std::string>{"above", "above", "above", "below"}));
}

TEST(UiControls, AButtonThatCannotBePressedLooksIt) {
  UiFixture f;
  GameObject* o = f.node("Button", {500, 500}, {300, 120});
  auto* panel = o->addComponent<engine::UiImage>();
  panel->color = {255, 208, 40, 255};
  auto* button = o->addComponent<engine::UiButton>();
  auto* caption = o->addChild("Text")->addComponent<engine::UiLabel>();
  caption->color = {16, 32, 72, 255};
  f.t.frames(1);
  const engine::Color panelOn = panel->color, captionOn = caption->color;

  button->interactable = false;
  f.t.frames(1);
  EXPECT_LT(panel->color.a, panelOn.a);
  EXPECT_LT(std::abs(panel->color.r - panel->color.b), std::abs(panelOn.r - panelOn.b)) << "greyer";
  EXPECT_EQ(caption->color.a, captionOn.a / 2);
  f.t.frames(3);  // dimmed once, not again every frame
  EXPECT_EQ(caption->color.a, captionOn.a / 2);

  button->interactable = true;
  f.t.frames(1);
  EXPECT_EQ(panel->color, panelOn);
  EXPECT_EQ(caption->color, captionOn);
}
