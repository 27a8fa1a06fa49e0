#include "KivoApp/shell/MenuShortcutKeys.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <vector>

namespace KivoApp::MenuShortcutKeys {
namespace {

class KeyFilter final : public QObject {
 public:
  explicit KeyFilter(QMenu& root) : QObject(&root), root_(root) {}

  // Watches `menu` and its submenus, all the way down.
  void watch(QMenu& menu) {
    menu.installEventFilter(this);
    watched_.push_back(&menu);
    for (QAction* item : menu.actions()) {
      if (QMenu* submenu = item->menu()) {
        watch(*submenu);
      }
    }
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) {
      return false;
    }
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    QAction* item = itemWithShortcut(root_, pressed);
    if (!item) {
      return false;
    }
    // Closed as choosing an item closes it, the submenus first.
    for (auto menu = watched_.rbegin(); menu != watched_.rend(); ++menu) {
      (*menu)->hide();
    }
    item->trigger();
    return true;
  }

 private:
  // The first enabled, visible item of `menu` or its submenus that shows `keys`.
  static QAction* itemWithShortcut(const QMenu& menu, const QKeySequence& keys) {
    for (QAction* item : menu.actions()) {
      if (!item->isEnabled() || !item->isVisible()) {
        continue;
      }
      if (item->shortcuts().contains(keys)) {
        return item;
      }
      if (const QMenu* submenu = item->menu()) {
        if (QAction* inner = itemWithShortcut(*submenu, keys)) {
          return inner;
        }
      }
    }
    return nullptr;
  }

  QMenu& root_;
  std::vector<QMenu*> watched_;  // the root and its submenus, which it owns, root first
};

}  // namespace

void install(QMenu& menu) {
  (new KeyFilter(menu))->watch(menu);  // owned by `menu`
}

}  // namespace KivoApp::MenuShortcutKeys
