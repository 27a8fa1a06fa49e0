// The key shortcuts that a popup menu's items show, working while the menu is open. On X11 the
// open popup holds the keyboard but is never Qt's active window, so Qt's own shortcut handling
// lets those keys pass (whatever the shortcut's context). A filter on the menu and on each of
// its submenus takes the key instead: it closes the menu, as choosing an item does, and
// triggers the item.
//
//   auto menu = std::make_unique<QMenu>();
//   menu->addAction("Quit")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
//   MenuShortcutKeys::install(*menu);  // once its submenus are added
#pragma once

class QMenu;

namespace KivoApp::MenuShortcutKeys {

// GUI thread only. Watches `menu` and the submenus it has now; the filter is a child of `menu`.
void install(QMenu& menu);

}  // namespace KivoApp::MenuShortcutKeys
