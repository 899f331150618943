/*
 * Holds the tree of game objects and drives their components' hooks. Objects own their children
 * and components, while parent links are plain pointers. An object is active when its own flag and
 * its parent's state both are; setActive(), addChild() and Scene::addRoot() pass changes to
 * refreshActive(), which runs the hooks down the tree. Tasks and component registration live in
 * App, so teardown has to withdraw both.
 */
#include "engine/Object.h"

#include <algorithm>

#include "engine/App.h"

namespace engine {

Component::~Component() = default;

App& Component::app() const { return owner_->app(); }

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (on) app().markStartable();
  // Under an inactive owner just the flag changes; refreshActive() reads it and calls onEnable()
  // once the object becomes active.
  if (!owner_->activeInHierarchy()) return;
  if (on) {
    onEnable();
  } else {
    stopAllTasks();
    onDisable();
  }
}

TaskScheduler::Id Component::startTask(Task task) {
  if (destroyed_) return 0;
  return app().tasks().start(std::move(task), this);
}
void Component::stopTask(TaskScheduler::Id id) { app().tasks().stop(id); }
void Component::stopAllTasks() { app().tasks().stopOwnedBy(this); }
size_t Component::runningTaskCount() const { return app().tasks().countOwnedBy(this); }

GameObject::GameObject(App& app, std::string name) : app_(app), name_(std::move(name)) {}

GameObject::~GameObject() {
  // Children first, then own components in reverse order of creation.
  children_.clear();
  for (auto it = components_.rbegin(); it != components_.rend(); ++it) {
    Component* c = it->get();
    app_.tasks().stopOwnedBy(c);
    if (!c->destroyed_) {
      // Set before the hook, so startTask() called from onDestroy() returns 0 instead of starting
      // a task for a dying owner. A component that never awoke gets no onDestroy().
      c->destroyed_ = true;
      if (c->awoken_) c->onDestroy();
    }
    app_.unregisterComponent(c);
  }
  components_.clear();
}

void GameObject::attach(std::unique_ptr<Component> c) {
  c->owner_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  app_.registerComponent(raw);
  // On an inactive object awake() waits for runAwake().
  if (activeInHierarchy_) {
    raw->awoken_ = true;
    raw->awake();
    // awake() may have disabled or destroyed the component, so both flags are read again after it.
    if (raw->enabled_ && !raw->destroyed_) raw->onEnable();
  }
}

void GameObject::runAwake() {
  // Indexed because awake() may attach components, which can reallocate the vector and would
  // invalidate iterators.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->awoken_) {
      c->awoken_ = true;
      c->awake();
    }
  }
}

void GameObject::refreshActive(bool parentActive) {
  const bool now = parentActive && activeSelf_;
  // An unchanged state ends the walk here, subtree included: hiding a parent runs no hooks below a
  // child that was already switched off.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  if (now) app_.markStartable();
  // All components awake before the loop below enables them, so an onEnable() can rely on its
  // siblings having awoken.
  if (now) runAwake();
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (!c->enabled_ || c->destroyed_) continue;
    if (now) {
      c->onEnable();
    } else {
      app_.tasks().stopOwnedBy(c);  // a hidden object's tasks end, as its behaviours stop
      c->onDisable();
    }
  }
  for (auto& ch : children_) ch->refreshActive(now);
}

void GameObject::setActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

Vec2 GameObject::worldPosition() const {
  Vec2 p = transform_.localPosition;
  for (const GameObject* q = parent_; q; q = q->parent_) {
    // Each ancestor scales, then rotates, then shifts. A local (1, 0) under a parent with scale 2,
    // rotation 90 and position (5, 5) becomes (2, 0), then (0, 2), then (5, 7).
    p = Vec2{p.x * q->transform_.localScale.x, p.y * q->transform_.localScale.y};
    p = rotateDeg(p, q->transform_.localRotation) + q->transform_.localPosition;
  }
  return p;
}

float GameObject::worldRotation() const {
  float r = transform_.localRotation;
  for (const GameObject* q = parent_; q; q = q->parent_) r += q->transform_.localRotation;
  return r;
}

Vec2 GameObject::worldScale() const {
  Vec2 s = transform_.localScale;
  for (const GameObject* q = parent_; q; q = q->parent_) s = {s.x * q->transform_.localScale.x, s.y * q->transform_.localScale.y};
  return s;
}

void GameObject::setWorldPosition(Vec2 p) {
  if (!parent_) {
    transform_.localPosition = p;
    return;
  }
  const Vec2 pp = parent_->worldPosition();
  const Vec2 ps = parent_->worldScale();
  // Undoes worldPosition() in reverse order: (5, 7) less (5, 5) is (0, 2), turned by -90 it is (2,
  // 0), and divided by scale 2 it is (1, 0). An axis with zero scale gets 0 instead of a division
  // by zero.
  Vec2 local = rotateDeg(p - pp, -parent_->worldRotation());
  transform_.localPosition = {ps.x != 0 ? local.x / ps.x : 0, ps.y != 0 ? local.y / ps.y : 0};
}

GameObject* GameObject::addChild(std::string name) { return addChild(std::make_unique<GameObject>(app_, std::move(name))); }

GameObject* GameObject::addChild(std::unique_ptr<GameObject> child) {
  child->parent_ = this;
  GameObject* raw = child.get();
  children_.push_back(std::move(child));
  raw->activeInHierarchy_ = !raw->activeInHierarchy_;  // force a refresh
  const bool wanted = activeInHierarchy_ && raw->activeSelf_;
  if (wanted) {
    // Cleared so that refreshActive() sees a change and runs the hooks, whatever the flag held
    // before.
    raw->activeInHierarchy_ = false;
    raw->refreshActive(activeInHierarchy_);
  } else {
    // Inactive: mark the subtree inactive without running hooks.
    std::function<void(GameObject*)> mark = [&](GameObject* o) {
      o->activeInHierarchy_ = false;
      for (auto& c : o->children_) mark(c.get());
    };
    mark(raw);
  }
  return raw;
}

// Each part between slashes names a direct child of the one before. The first match is taken
// without backtracking, so with two children "a" the second is not tried. An empty path returns
// this object.
GameObject* GameObject::find(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty() && cur) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& ch : cur->children_)
      if (ch->name_ == part && !ch->destroyRequested_) {
        next = ch.get();
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(cur);
}

// Depth first: a child's whole subtree is searched before its next sibling.
GameObject* GameObject::findDescendant(std::string_view name) const {
  for (const auto& ch : children_) {
    if (ch->name_ == name && !ch->destroyRequested_) return ch.get();
    if (auto* d = ch->findDescendant(name)) return d;
  }
  return nullptr;
}

int GameObject::siblingIndex() const {
  if (!parent_) return 0;
  for (size_t i = 0; i < parent_->children_.size(); ++i)
    if (parent_->children_[i].get() == this) return static_cast<int>(i);
  return 0;
}

void GameObject::setSiblingIndex(int index) {
  if (!parent_) return;
  auto& v = parent_->children_;
  const int from = siblingIndex();
  index = std::clamp(index, 0, static_cast<int>(v.size()) - 1);
  auto self = std::move(v[from]);
  v.erase(v.begin() + from);
  // The index counts positions after the removal: in A, B, C, moving A to 1 gives B, A, C, and an
  // index of 99 is clamped to 2, giving B, C, A.
  v.insert(v.begin() + index, std::move(self));
}

std::string GameObject::path() const {
  std::string p = name_;
  for (const GameObject* q = parent_; q; q = q->parent_) p = q->name_ + "/" + p;
  return p;
}

void GameObject::destroy() {
  if (destroyRequested_) return;
  destroyRequested_ = true;
  app_.requestDestroy(this);
}

void GameObject::markPersistent() {
  if (persistent_) return;
  persistent_ = true;
  app_.makePersistent(this);
}

GameObject* instantiate(App& app, const ObjectTemplate& tmpl, GameObject* parent) {
  auto obj = std::make_unique<GameObject>(app, tmpl.name());
  // Build inactive so awake runs once the tree is complete.
  obj->setActive(false);
  GameObject* raw = nullptr;
  if (parent) {
    raw = parent->addChild(std::move(obj));
  } else if (app.activeScene()) {
    raw = app.activeScene()->addRoot(std::move(obj));
  } else {
    // With neither a parent nor an active scene there is no owner, so the new object is freed here
    // and callers get null.
    return nullptr;
  }
  tmpl.buildInto(*raw);
  // Under an inactive parent this just sets the flag; the hooks run when the parent becomes
  // active.
  raw->setActive(true);
  return raw;
}

// Cleared in the body, so the scene's other members still exist while the objects' onDestroy()
// hooks run.
Scene::~Scene() { roots_.clear(); }

GameObject* Scene::createObject(std::string name) { return addRoot(std::make_unique<GameObject>(app_, std::move(name))); }

GameObject* Scene::addRoot(std::unique_ptr<GameObject> obj) {
  GameObject* raw = obj.get();
  roots_.push_back(std::move(obj));
  if (raw->activeSelf()) {
    raw->activeInHierarchy_ = false;
    raw->refreshActive(true);
  } else {
    raw->activeInHierarchy_ = false;
  }
  return raw;
}

// Hands ownership to the caller without running hooks; null when the object is not a root of this
// scene.
std::unique_ptr<GameObject> Scene::releaseRoot(GameObject* obj) {
  for (auto it = roots_.begin(); it != roots_.end(); ++it)
    if (it->get() == obj) {
      auto p = std::move(*it);
      roots_.erase(it);
      return p;
    }
  return nullptr;
}

}  // namespace engine
