#pragma once
// Scenes, objects and components: the classic component model.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Task.h"

namespace engine {

class App;
class GameObject;
class Scene;

// Declares a component's class name, used by dumps and lookups by name.
#define POUNCEO_COMPONENT(Name)                          \
 public:                                                 \
  static constexpr const char* kTypeName = #Name;        \
  const char* typeName() const override { return kTypeName; }

class Component {
 public:
  virtual ~Component();
  virtual const char* typeName() const = 0;

  GameObject& gameObject() const { return *owner_; }
  App& app() const;
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled and on an object that is active in the hierarchy (defined after GameObject).
  bool isActiveAndEnabled() const;

  template <class T>
  T* getComponent() const;

  TaskScheduler::Id startTask(Task task);
  void stopTask(TaskScheduler::Id id);
  void stopAllTasks();
  size_t runningTaskCount() const;

  // Lifecycle hooks.
  virtual void awake() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void lateUpdate() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  // The app is quitting (a normal quit, before anything is destroyed).
  virtual void onApplicationQuit() {}

 private:
  friend class GameObject;
  friend class App;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  size_t regIndex_ = SIZE_MAX;
};

struct Transform {
  Vec2 localPosition;
  float localRotation = 0;  // degrees about z, counter-clockwise in the world
  Vec2 localScale{1, 1};
  Vec2 size;  // UI elements: width and height in reference pixels
};

class GameObject {
 public:
  GameObject(App& app, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  App& app() const { return app_; }
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool on);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  // World-space (or canvas-space for UI) position, rotation and scale through the parents.
  Vec2 worldPosition() const;
  float worldRotation() const;
  Vec2 worldScale() const;
  void setWorldPosition(Vec2 p);

  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  GameObject* addChild(std::string name);
  GameObject* addChild(std::unique_ptr<GameObject> child);
  // Child by path "a/b/c" below this object.
  GameObject* find(std::string_view path) const;
  GameObject* findDescendant(std::string_view name) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  std::string path() const;

  template <class T, class... Args>
  T* addComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  template <class T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) return t;
    return nullptr;
  }
  template <class T>
  T* getComponentInChildren() const {
    if (auto* t = getComponent<T>()) return t;
    for (const auto& ch : children_)
      if (auto* t = ch->getComponentInChildren<T>()) return t;
    return nullptr;
  }
  template <class T>
  void getComponentsInChildren(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& ch : children_) ch->getComponentsInChildren<T>(out);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Deferred to the end of the frame.
  void destroy();
  bool destroyRequested() const { return destroyRequested_; }
  // Survive every later scene load. Only root objects can persist.
  void markPersistent();
  bool persistent() const { return persistent_; }

 private:
  friend class App;
  friend class Scene;
  void attach(std::unique_ptr<Component> c);
  void refreshActive(bool parentActive);
  void runAwake();

  App& app_;
  std::string name_;
  std::string tag_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyRequested_ = false;
  bool persistent_ = false;
  Transform transform_;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Inline: the frame loop asks it of every component, several times a frame.
inline bool Component::isActiveAndEnabled() const { return enabled_ && !destroyed_ && owner_->activeInHierarchy(); }

template <class T>
T* Component::getComponent() const {
  return owner_->getComponent<T>();
}

// An instantiable tree of objects. `build` makes a fresh copy under a parent.
class ObjectTemplate {
 public:
  using Builder = std::function<void(GameObject& root)>;
  ObjectTemplate(std::string name, Builder build) : name_(std::move(name)), build_(std::move(build)) {}
  const std::string& name() const { return name_; }
  void buildInto(GameObject& root) const { build_(root); }

 private:
  std::string name_;
  Builder build_;
};

// Copies a template under a parent (or as a root of the active scene when parent is null).
GameObject* instantiate(App& app, const ObjectTemplate& tmpl, GameObject* parent);

class Scene {
 public:
  Scene(App& app, std::string name) : app_(app), name_(std::move(name)) {}
  ~Scene();
  const std::string& name() const { return name_; }
  GameObject* createObject(std::string name);
  GameObject* addRoot(std::unique_ptr<GameObject> obj);
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  std::unique_ptr<GameObject> releaseRoot(GameObject* obj);

 private:
  App& app_;
  std::string name_;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

}  // namespace engine
