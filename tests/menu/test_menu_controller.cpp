// The menu controller in the real menu scene: start-up, duration control, launches, shop view,
// coins, reset, links and quitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "first_run/ConsentPrompt.h"
#include "core/GameAttributes.h"
#include "core/GameInfoTransfer.h"
#include "menu/OwnerPrefs.h"
#include "core/PrefKeys.h"
#include "menu/Script.h"
#include "services/StoreReview.h"
#include "scenes/Scenes.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;
using testing_support::need;

namespace {

// `tourDone`: onboarding already finished, so nothing covers the menu. `consentAsked`: the
// question on personalised ads was answered (yes) before.
Script* openMenu(TestApp& t, bool tourDone = false, bool consentAsked = true) {
  // Prefs are written before the scene loads because start-up reads them. A false argument leaves
  // the key as it is, so a value kept in the data folder from an earlier launch still counts.
  if (tourDone) t->prefs().setInt(prefkeys::kFirstTourCompleted, 1);
  if (consentAsked) t->prefs().setInt(prefkeys::kGdprConsent, 1);
  t->setService<services::StoreReview>(std::make_shared<services::FakeStoreReview>(t.app()));
  t->loadSceneNow("MainMenu");
  // One frame lets the menu's start-up run, so callers see a settled menu.
  t.frames(1);
  engine::GameObject* controller = t->find("MenuController");
  // Null when the scene has no controller; tests that go on to use the pointer rely on the scene
  // having one.
  return controller ? controller->getComponent<Script>() : nullptr;
}

// A missing object fails the test here as well as returning false, so a mistyped path cannot pass
// as a hidden one.
bool active(TestApp& t, const std::string& path) {
  engine::GameObject* o = t->findPath(path);
  EXPECT_NE(o, nullptr) << path;
  return o && o->activeInHierarchy();
}

// The before-round duration control, the vibration switch and the round descriptor.
engine::UiSlider& durationSlider(TestApp& t) { return *t.component<engine::UiSlider>("Canvas/SettingsPanel/Card/Duration"); }
engine::UiToggle& vibrationToggle(TestApp& t) { return *t.component<engine::UiToggle>("Canvas/SettingsPanel/Card/Vibration"); }
GameInfoTransfer& descriptor(TestApp& t) { return *t.component<GameInfoTransfer>("GameInfo"); }

const std::string& labelText(TestApp& t, const std::string& path) {
  // The function returns a reference, so the fallback text has to outlive the call.
  static const std::string none = "<none>";
  engine::GameObject* o = t->findPath(path);
  auto* l = o ? o->getComponent<engine::UiLabel>() : nullptr;
  return l ? l->text() : none;
}

}  // namespace

// Three launches share one data folder: the first asks for consent and goes through the first
// start, the second finds onboarding unfinished, and the third finds it finished. Each app is shut
// down before the next opens the folder.
TEST(MenuStart, FirstLaunchThenLaterLaunch) {
  TestApp first;
  Script* s = openMenu(first, false, false);
  ASSERT_NE(s, nullptr);
  // Nothing tells the ad layer a consent before the owner has answered the question.
  EXPECT_TRUE(active(first, "ConsentCanvas/ConsentPrompt"));
  // Start-up waits for the answer, so the first-start flag is still up here and is down by the end
  // of this launch.
  EXPECT_TRUE(scenes::gameSession(first.app()).menu.firstFlag);
  EXPECT_FALSE(first.logContains("GDPR consent"));
  need<ConsentPrompt>(first->findPath("ConsentCanvas/ConsentPrompt"), "ConsentCanvas/ConsentPrompt")->answer(false);
  EXPECT_FALSE(active(first, "ConsentCanvas/ConsentPrompt"));
  // The default of -1 tells a stored refusal (0) from a key that was never written.
  EXPECT_EQ(first->prefs().getInt(prefkeys::kGdprConsent, -1), 0);
  EXPECT_TRUE(first.logContains("GDPR consent: 0"));
  EXPECT_TRUE(active(first, "FirstRunCanvas/FirstRun"));
  EXPECT_TRUE(active(first, "Canvas/ShopView")) << "the shop view opens by itself on the first start";
  EXPECT_TRUE(active(first, "Canvas/Main")) << "opening by itself hides no menu layer";
  EXPECT_EQ(first->prefs().getInt(prefkeys::kCoins, -1), 0);
  EXPECT_EQ(first->prefs().getInt(prefkeys::kFirstOpenComplete, 0), 1);
  EXPECT_EQ(labelText(first, "Canvas/Top/Coins/Value"), "0");
  EXPECT_EQ(labelText(first, "Canvas/ShopView/Card/Balance/Value"), "0");
  EXPECT_EQ(first.events().count("Показан onboarding"), 1u);
  EXPECT_EQ(first.events().count("Выбран режим 30 секунд"), 1u) << "the start settles the slider once";
  EXPECT_EQ(first->targetFrameRate(), 60);
  EXPECT_FALSE(scenes::gameSession(first.app()).menu.firstFlag);

  // Onboarding still unfinished: the next launch covers the menu again, but the shop stays shut.
  const std::string dir = first.dataDir();
  // A balance other than 0 shows that the second launch keeps the coins instead of setting them to
  // 0 as the first start did.
  first->prefs().setInt(prefkeys::kCoins, 12);
  first.shutdown();
  {
    TestApp again(dir);
    openMenu(again, false, false);
    EXPECT_FALSE(active(again, "ConsentCanvas/ConsentPrompt")) << "asked once";
    // The question is not repeated, but the stored answer is passed on at this launch too.
    EXPECT_TRUE(again.logContains("GDPR consent: 0"));
    EXPECT_TRUE(active(again, "FirstRunCanvas/FirstRun"));
    EXPECT_EQ(again.events().count("Показан onboarding"), 1u);
    EXPECT_FALSE(active(again, "Canvas/ShopView"));
    EXPECT_EQ(labelText(again, "Canvas/Top/Coins/Value"), "12");
    again->prefs().setInt(prefkeys::kFirstTourCompleted, 1);
  }
  TestApp finished(dir);
  // openMenu does not mark the tour as finished here, so the missing onboarding comes from the
  // pref stored by the launch before.
  openMenu(finished);
  EXPECT_FALSE(active(finished, "FirstRunCanvas/FirstRun"));
  EXPECT_FALSE(finished.events().contains("Показан onboarding"));
}

// Each case moves the slider once and expects it to snap to 0, 0.5 or 1, to set the matching
// duration and to report a single event.
TEST(MenuDuration, ThresholdsSnapAndReportOnce) {
  TestApp t;
  ASSERT_NE(openMenu(t), nullptr);
  struct Case {
    float value;
    float snapped;
    GameDuration duration;
    const char* event;
  };
  // The values sit on both sides of the two limits: 0.75 and above is endless, 0.25 up to just
  // under 0.75 is 30 seconds, and anything lower is 10 seconds. A value on a limit belongs to the
  // longer duration.
  const std::vector<Case> cases = {
      {0.75f, 1.f, GameDuration::Infinite, "Выбран режим бесконечности"},
      {0.7499f, 0.5f, GameDuration::Sec30, "Выбран режим 30 секунд"},
      {0.25f, 0.5f, GameDuration::Sec30, "Выбран режим 30 секунд"},
      {0.2499f, 0.f, GameDuration::Sec10, "Выбран режим 10 секунд"},
      {0.9f, 1.f, GameDuration::Infinite, "Выбран режим бесконечности"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Raised before every move to show that choosing a duration turns the descriptor back to an
    // ordinary round.
    descriptor(t).isCompetitionGame = true;
    t.events().clear();
    durationSlider(t).setValueNumber(c.value);  // as a drag would
    EXPECT_FLOAT_EQ(durationSlider(t).value(), c.snapped);
    EXPECT_EQ(descriptor(t).duration, c.duration);
    EXPECT_FALSE(descriptor(t).isCompetitionGame);
    // The snap writes a second value to the slider, for example 1 after 0.75. Comparing the whole
    // list shows that this write reports nothing of its own.
    EXPECT_EQ(t.events().names(), std::vector<std::string>{c.event});
  }
}

TEST(MenuDuration, StartButtonByLanguage) {
  struct Case {
    const char* language;
    float value;
    bool rewarded;
  };
  // The reward button replaces Play in one combination only, Russian with the endless duration.
  // The other rows change one of the two at a time.
  for (const Case& c : std::vector<Case>{{"Russian", 1.f, true},
                                         {"English", 1.f, false},
                                         {"Russian", 0.5f, false},
                                         {"Russian", 0.f, false}}) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.value));
    TestApp t;
    t->i18n().setLanguage(c.language);
    Script* s = openMenu(t);
    s->ShowSettingsBeforeRound(true);
    // The slider already rests at 0.5, so 0.4 is used to make a real move; it snaps back to 0.5.
    durationSlider(t).setValueNumber(c.value == 0.5f ? 0.4f : c.value);
    EXPECT_EQ(active(t, "Canvas/SettingsPanel/Card/PlayReward"), c.rewarded);
    EXPECT_EQ(active(t, "Canvas/SettingsPanel/Card/Play"), !c.rewarded);
  }
}

TEST(MenuSettingsPanel, ShowReportsHideResetsSilently) {
  TestApp t;
  Script* s = openMenu(t);
  t->prefs().setInt(prefkeys::kVibration, 1);
  s->ShowSettingsBeforeRound(true);
  EXPECT_TRUE(active(t, "Canvas/SettingsPanel"));
  EXPECT_TRUE(t.events().contains("Показан экран настроек перед запускаом игры"));
  durationSlider(t).setValueNumber(1.f);
  // Cleared so that the empty list below speaks for hiding alone. Hiding moves the slider from 1
  // back to 0.5, which would report a duration if it went the way of a drag.
  t.events().clear();
  s->ShowSettingsBeforeRound(false);
  EXPECT_FALSE(active(t, "Canvas/SettingsPanel"));
  EXPECT_FLOAT_EQ(durationSlider(t).value(), 0.5f);
  EXPECT_TRUE(vibrationToggle(t).isOn());
  EXPECT_TRUE(t.events().events.empty());

  vibrationToggle(t).setValueBool(false);
  EXPECT_EQ(t->prefs().getInt(prefkeys::kVibration, -1), 0);
}

TEST(MenuDescriptor, LaterStartResetsTheOnePersistentDescriptor) {
  TestApp t;
  Script* s = openMenu(t);
  // The pointer is kept across two scene changes, which is valid only because the descriptor
  // outlives the menu scene.
  GameInfoTransfer* info = &descriptor(t);
  s->StartCompetitionGame();
  t.frames(2);
  ASSERT_EQ(t->activeSceneName(), "Scene1");
  // In the round scene the same object is reached by its tag.
  engine::GameObject* tagged = t->findWithTag("GameInfo");
  ASSERT_NE(tagged, nullptr);
  EXPECT_EQ(tagged->getComponent<GameInfoTransfer>(), info);
  EXPECT_TRUE(info->isCompetitionGame);

  t->loadScene("MainMenu");
  t.frames(2);
  Script* again = need<Script>(t->find("MenuController"), "MenuController");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(&descriptor(t), info) << "the one persistent descriptor";
  // Returning to the menu resets the competition flag and the duration on the existing object; a
  // stale flag would turn the next round into a competition.
  EXPECT_FALSE(info->isCompetitionGame);
  EXPECT_EQ(info->duration, GameDuration::Sec30);
  EXPECT_EQ(info->gameName, "cheese") << "fields the reset leaves alone keep their values";
}

TEST(MenuLaunch, TileCopiesItsGameAndLoadsTheRound) {
  TestApp t;
  Script* s = openMenu(t, true);
  // On a first start the shop view opens by itself and would take the click meant for the tile.
  s->closeShopView();
  // Picks 10 seconds instead of the resting 30, so the duration checked after the launch can only
  // be the menu's choice.
  durationSlider(t).setValueNumber(0.f);
  GameInfoTransfer* info = &descriptor(t);
  // A leftover animated hero is planted in the descriptor. Launching a tile has to clear it, or
  // the previous hero would go into the new round.
  info->animatedHero = std::make_shared<engine::ObjectTemplate>("hero", [](engine::GameObject&) {});
  auto* tile = t.component<GameAttributes>("Canvas/Main/FreeGames/Tiles/Tile_fish");
  EXPECT_FALSE(tile->closePanel().activeSelf()) << "the tile's overlay is cleared before its first frame";
  const auto background = tile->background, hero = tile->hero;  // the tile goes with the menu scene
  const auto sound = tile->gameSound;
  t.events().clear();
  t.click("Canvas/Main/FreeGames/Tiles/Tile_fish");
  t.frames(1);
  EXPECT_EQ(t->activeSceneName(), "Scene1");
  EXPECT_EQ(info->gameName, "fish");
  EXPECT_EQ(info->background, background);
  EXPECT_EQ(info->hero, hero);
  EXPECT_EQ(info->gameSound, sound);
  EXPECT_EQ(info->animatedHero, nullptr);
  EXPECT_EQ(info->duration, GameDuration::Sec10) << "a tile keeps the menu's duration";
  EXPECT_EQ(t.events().count("Запуск плиточной игры"), 1u);
}

TEST(MenuShopAndTabs, EventsAndLayers) {
  TestApp t;
  Script* s = openMenu(t);
  s->closeShopView();
  // Opened on request, the shop hides the menu and the top bar, unlike the shop view that opens by
  // itself on the first start.
  s->openShop();
  EXPECT_TRUE(active(t, "Canvas/ShopView"));
  EXPECT_FALSE(active(t, "Canvas/Main"));
  EXPECT_FALSE(active(t, "Canvas/Top"));
  // Changed behind the display's back, so the two labels can show 77 only if closing the shop
  // reads the balance again.
  t->prefs().setInt(prefkeys::kCoins, 77);
  t.events().clear();
  s->closeShopView();
  EXPECT_FALSE(active(t, "Canvas/ShopView"));
  EXPECT_TRUE(active(t, "Canvas/Main"));
  EXPECT_TRUE(active(t, "Canvas/Top"));
  EXPECT_EQ(labelText(t, "Canvas/Top/Coins/Value"), "77");
  EXPECT_EQ(labelText(t, "Canvas/ShopView/Card/Balance/Value"), "77");
  using E = services::AnalyticsJournal::Event;
  // One close is reported to two receivers under different names, and the order is checked too.
  EXPECT_EQ(t.events().events, (std::vector<E>{{"analytics", "Закрыли магазин", ""}, {"second", "CloseShopView", ""}}));

  t.events().clear();
  // The tabs swap the two game lists and leave the rest of the menu alone; each switch reports one
  // event.
  s->SwitchGamesWeekly(true);
  EXPECT_TRUE(active(t, "Canvas/Main/WeeklyGames"));
  EXPECT_FALSE(active(t, "Canvas/Main/FreeGames"));
  EXPECT_TRUE(active(t, "Canvas/Top"));  // coins, shop and settings stay over the weekly list
  s->SwitchGamesWeekly(false);
  EXPECT_FALSE(active(t, "Canvas/Main/WeeklyGames"));
  EXPECT_TRUE(active(t, "Canvas/Main/FreeGames"));
  EXPECT_TRUE(active(t, "Canvas/Top"));
  EXPECT_EQ(t.events().names(), (std::vector<std::string>{"#WeeklyGamesMenu", "#StaticGamesMenu"}));
}

TEST(MenuCoins, ClearLeavesOnlyZeroCoinsAndBringsOnboardingBack) {
  TestApp t;
  Script* s = openMenu(t);
  auto& prefs = t->prefs();
  // Each key gets a value first, so its absence after Clear means that it was deleted.
  // kFirstOpenComplete is not in this list because start-up has already written it.
  for (const char* key : {prefkeys::kVibration, prefkeys::kFirstTourCompleted, prefkeys::kInstaOpened,
                          prefkeys::kRated, prefkeys::kPlayedFree, prefkeys::kOpenLeaderBoardFlag})
    prefs.setInt(key, 1);
  prefs.setText(prefkeys::kUserId, "abc");
  prefs.setInt(prefkeys::kCoins, 300);
  // Puts 300 on the labels, so the zeros checked below are a real change.
  s->updateCoins();
  s->Clear();
  EXPECT_EQ(prefs.getInt(prefkeys::kCoins, -1), 0);
  for (const char* key : {prefkeys::kVibration, prefkeys::kFirstTourCompleted, prefkeys::kFirstOpenComplete,
                          prefkeys::kInstaOpened, prefkeys::kRated, prefkeys::kPlayedFree,
                          prefkeys::kOpenLeaderBoardFlag, prefkeys::kUserId})
    EXPECT_FALSE(prefs.has(key)) << key;
  EXPECT_EQ(labelText(t, "Canvas/Top/Coins/Value"), "0");
  EXPECT_EQ(labelText(t, "Canvas/ShopView/Card/Balance/Value"), "0");

  // With the onboarding and first-open keys gone, the next menu behaves like a first start: both
  // onboarding and the shop view are back.
  t->loadScene("MainMenu");
  t.frames(2);
  EXPECT_TRUE(active(t, "FirstRunCanvas/FirstRun"));
  EXPECT_TRUE(active(t, "Canvas/ShopView"));
}

TEST(MenuCoins, AddCoinsOnlyWhenTheBalanceExists) {
  TestApp t;
  Script* s = openMenu(t);
  // Without a coins key both calls must do nothing; they may not create a balance out of the added
  // amount.
  t->prefs().deleteAll();
  s->addCoins(70);
  s->add100();
  EXPECT_FALSE(t->prefs().has(prefkeys::kCoins));
  t->prefs().setInt(prefkeys::kCoins, 5);
  s->add100();
  EXPECT_EQ(t->prefs().getInt(prefkeys::kCoins, 0), 105);
  EXPECT_EQ(labelText(t, "Canvas/Top/Coins/Value"), "0") << "add100 refreshes no display";
  // addCoins updates the display as well: 5 + 100 + 1 = 106, which includes the hundred that
  // add100 did not show.
  s->addCoins(1);
  EXPECT_EQ(labelText(t, "Canvas/Top/Coins/Value"), "106");
}

TEST(MenuSocial, ButtonByLanguageAndOneReward) {
  struct Case {
    const char* language;
    int instaOpened;
    bool ig, tg;
  };
  // The language picks the button, and a stored 1 hides it. The row with 2 shows that other
  // non-zero values do not count as already opened.
  for (const Case& c : std::vector<Case>{{"English", 0, true, false},
                                         {"Russian", 0, false, true},
                                         {"Russian", 2, false, true},
                                         {"English", 1, false, false}}) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.instaOpened));
    TestApp t;
    t->i18n().setLanguage(c.language);
    t->prefs().setInt(prefkeys::kInstaOpened, c.instaOpened);
    openMenu(t);
    EXPECT_EQ(active(t, "Canvas/Top/Instagram"), c.ig);
    EXPECT_EQ(active(t, "Canvas/Top/Telegram"), c.tg);
  }

  TestApp t;
  Script* s = openMenu(t, true);
  s->closeShopView();
  t->prefs().setInt(prefkeys::kCoins, 10);
  t.events().clear();
  t.click("Canvas/Top/Instagram");
  // The visit pays 70 coins, 10 + 70 = 80, and stores the flag that removes the button, so the
  // reward cannot be collected again.
  EXPECT_EQ(t->prefs().getInt(prefkeys::kCoins, 0), 80);
  EXPECT_EQ(t->prefs().getInt(prefkeys::kInstaOpened, 0), 1);
  EXPECT_FALSE(active(t, "Canvas/Top/Instagram"));
  EXPECT_EQ(labelText(t, "Canvas/Top/Coins/Value"), "80");
  EXPECT_EQ(t.events().count("Open Instagram"), 1u);
  EXPECT_EQ(t.device().opened, std::vector<std::string>{t->settings().text("instagramUrl")});

  t->loadScene("MainMenu");
  // A new menu reads the stored flag, so the button stays away after a reload as well.
  t.frames(2);
  EXPECT_FALSE(active(t, "Canvas/Top/Instagram"));
  EXPECT_FALSE(active(t, "Canvas/Top/Telegram"));
}

TEST(MenuLinks, EmailAndAddressesAreCheckedBeforeOpening) {
  TestApp t;
  Script* s = openMenu(t);
  s->SendEmail();
  EXPECT_EQ(t.device().opened, std::vector<std::string>{"mailto:hello@pounceo.example?subject=Pounceo%20App"});
  // The app counts as rated once the mail address has been opened.
  EXPECT_EQ(t->prefs().getInt(prefkeys::kRated, 0), 1);

  // Besides an empty text and one without an at sign, these hold characters that would end the
  // address or add fields to the mail: a question mark, an ampersand, a space and a line break.
  for (const char* bad : {"", "no-at-sign", "a@b?cc=boss@x.example", "me@x.example&body=hi", "a b@x.example",
                          "x@y.example\n"}) {
    SCOPED_TRACE(bad);
    // Set back to 0 so that a rejected address can be seen to leave the flag alone.
    t->prefs().setInt(prefkeys::kRated, 0);
    t.device().opened.clear();
    t->log().clearLines();
    t->settings().set("feedbackEmail", bad);
    s->SendEmail();
    EXPECT_TRUE(t.device().opened.empty());
    EXPECT_EQ(t->prefs().getInt(prefkeys::kRated, -1), 0);
    EXPECT_TRUE(t.logContains("feedbackEmail"));
  }

  t.events().clear();
  t.device().opened.clear();
  s->openTailchase();
  EXPECT_EQ(t.events().names(), std::vector<std::string>{"Перешли на Tailchase"});
  EXPECT_EQ(t.device().opened, std::vector<std::string>{t->settings().text("tailchaseUrl")});
  // Web addresses are refused when empty, when they use another scheme such as javascript or file,
  // and when they contain a space.
  for (const char* bad : {"", "javascript:alert(1)", "file:///etc/passwd", "https://x.example/a b"}) {
    SCOPED_TRACE(bad);
    t.events().clear();
    t.device().opened.clear();
    // Each of the two handlers reads its own setting, so both get the bad value.
    t->settings().set("privacyUrl", bad);
    t->settings().set("meowlingoUrl", bad);
    s->OpenPrivacyPolicy();
    s->openMeowlingo();
    EXPECT_TRUE(t.device().opened.empty());
    // The address is checked before the event is sent, so a refused link is not reported as a
    // visit.
    EXPECT_TRUE(t.events().events.empty());
  }
}

TEST(MenuShare, ReportsAtOnceAndMissingTranslationIsEmpty) {
  TestApp t;
  Script* s = openMenu(t);
  s->ShareAppClick();
  t.frames(2);
  ASSERT_EQ(t.device().shared.size(), 1u);
  EXPECT_EQ(t.device().shared[0], t->i18n().translate("shareText"));
  EXPECT_FALSE(t.device().shared[0].empty());
  EXPECT_EQ(t.events().count("App Shared"), 1u);

  // A language with an empty table makes every lookup fail. Sharing still goes through with an
  // empty text and is reported as usual.
  t->i18n().addTable("Esperanto", {});
  t->i18n().setLanguage("Esperanto");
  t->log().clearLines();
  s->ShareAppClick();
  s->ShareAppClick();
  t.frames(2);
  ASSERT_EQ(t.device().shared.size(), 3u);
  EXPECT_EQ(t.device().shared[1], "");
  EXPECT_EQ(t.events().count("App Shared"), 3u);
  // Two shares miss the same key but give one log line, so repeated clicks do not fill the log.
  EXPECT_EQ(t->log().count("No translation of \"shareText\""), 1u);
}

TEST(MenuQuit, RatedResetOnlyFromTheMenu) {
  {
    TestApp t;
    openMenu(t);
    t->prefs().setInt(prefkeys::kRated, 1);
    // Quitting is requested before run(), so the loop ends at once and only the exit work is done.
    t->quit();
    t->run();
    EXPECT_EQ(t->prefs().getInt(prefkeys::kRated, -1), 0);
    EXPECT_TRUE(t.logContains("Exit"));
  }
  TestApp t;
  Script* s = openMenu(t);
  // Leaves the menu, so its controller is not there at exit and the stored flag keeps its 1.
  s->StartGameScene();
  t.frames(2);
  ASSERT_EQ(t->activeSceneName(), "Scene1");
  t->prefs().setInt(prefkeys::kRated, 1);
  t->quit();
  t->run();
  EXPECT_EQ(t->prefs().getInt(prefkeys::kRated, -1), 1);
}

TEST(MenuLanguage, TheOwnersChoiceWinsOverTheSettingAndAnUnknownOneIsTheSystems) {
  TestApp t;
  t->settings().set("language", "English");
  // The order matters: Russian is applied first, so the empty choice has to switch the language
  // back to the setting's English rather than find it there already.
  const std::pair<const char*, const char*> cases[] = {{"Russian", "Russian"}, {"", "English"}, {"Klingon", "English"}};
  for (const auto& [stored, shown] : cases) {
    t->prefs().setText(prefkeys::kLanguage, stored);
    ownerprefs::applyLanguage(t.app());
    EXPECT_EQ(t->i18n().language(), shown) << "stored \"" << stored << "\"";
  }
  // The last stored choice, "Klingon", is not a known language and so reads as no choice at all.
  EXPECT_EQ(ownerprefs::chosenLanguage(t.app()), "");
}

TEST(MenuQuit, TheBackKeyAsksWhetherToQuit) {
  TestApp t;
  openMenu(t, true);
  // A full press takes two frames, one down and one up. Without the release the next call would
  // not be a new press.
  auto back = [&] {
    t->input().backKeyDown();
    t.frames(1);
    t->input().backKeyUp();
    t.frames(1);
  };
  EXPECT_FALSE(active(t, "QuitCanvas/QuitPanel"));
  back();
  EXPECT_TRUE(active(t, "QuitCanvas/QuitPanel"));
  back();  // the key again: the question goes away
  EXPECT_FALSE(active(t, "QuitCanvas/QuitPanel"));
  back();
  t.click("QuitCanvas/QuitPanel/Card/Stay");
  EXPECT_FALSE(active(t, "QuitCanvas/QuitPanel"));
  EXPECT_FALSE(t->quitRequested());
  // Something drawn above the question (an ad) keeps the key from it.
  engine::GameObject* ad = t->activeScene()->createObject("AdLike");
  // The sort order puts this canvas above the quit question. The back key then belongs to the top
  // layer, and the question must not open under it.
  ad->addComponent<engine::Canvas>()->sortOrder = 1000;
  back();
  EXPECT_FALSE(active(t, "QuitCanvas/QuitPanel"));
  ad->setActive(false);
  back();
  t.click("QuitCanvas/QuitPanel/Card/Quit");
  // Choosing Quit only raises the request; the loop is not run here, so the menu can still be
  // inspected.
  EXPECT_TRUE(t->quitRequested());
  EXPECT_EQ(t->exitStatus(), 0);
}

TEST(MenuSettingsPanel, HeroSpeedShowsTheStoredBandAndAnUnknownOneAsNormal) {
  const struct {
    int stored;
    int shown;  // 0 slow, 1 normal, 2 fast
  } cases[] = {{0, 0}, {2, 2}, {-1, 1}, {3, 1}, {1000, 1}};
  // The order must match the numbers in `shown`, since the loop compares the index with it.
  const char* toggles[] = {"Speed_speed_slow", "Speed_speed_normal", "Speed_speed_fast"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TestApp t;
    // Stored before the menu opens. 0 and 2 show as they are, while -1, 3 and 1000 lie outside the
    // bands and fall back to normal.
    t->prefs().setInt(prefkeys::kHeroSpeed, c.stored);
    Script* s = openMenu(t, true);
    ASSERT_NE(s, nullptr);
    s->ShowSettingsBeforeRound(true);
    t.frames(1);
    for (int i = 0; i < 3; ++i) {
      engine::GameObject* o = t->findPath(std::string("Canvas/SettingsPanel/Card/Speed/") + toggles[i]);
      ASSERT_NE(o, nullptr) << toggles[i];
      auto* toggle = o->getComponent<engine::UiToggle>();
      ASSERT_NE(toggle, nullptr) << toggles[i];
      // All three toggles are compared, so a case passes only when the expected one is on and the
      // other two are off.
      EXPECT_EQ(toggle->isOn(), i == c.shown) << toggles[i];
    }
  }
}
