#pragma once
#include <functional>
#include <string>
#include <vector>

#include "linux/system.h"
#include "platform/window.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace orda::desk {

class KeyFilePreferences;
class UserActivation;

// The main window: a normal toplevel that only ever hides, with the menu bar on top of
// the web view.
class GtkMainWindow : public MainWindow {
public:
    GtkMainWindow(GtkApplication* app, const MainWindowSpec& spec, GtkWidget* content,
                  KeyFilePreferences& prefs);
    ~GtkMainWindow() override;
    GtkMainWindow(const GtkMainWindow&) = delete;
    GtkMainWindow& operator=(const GtkMainWindow&) = delete;

    GtkWindow* window() const;
    // The menu bar goes above the content; its accelerators work in this window.
    void setMenuBar(GtkWidget* bar, GtkAccelGroup* accelerators);
    // F11 toggles full screen unless the menu model claims that key.
    void setKeyClaimed(std::function<bool(unsigned keyval, unsigned modifiers)> claimed);
    // Presents with the click of a tray host when one is being answered.
    void setActivation(const UserActivation* activation) { activation_ = activation; }

    void setFullScreenObservers(std::function<void()> entered, std::function<void()> left) override;
    void center() override;
    void restoreAndSaveFrame(const std::string& name) override;
    void present() override;
    void hide() override;
    bool isVisible() const override;
    bool isKey() const override;
    bool isFullScreen() const override { return fullScreen_; }
    Size frameSize() const override;

    void minimize() override;
    void toggleMaximized() override;
    void toggleFullScreen() override;

private:
    void connectSignals();
    void fitDefaultSize(int barHeight);
    ScreenRect minimumFor(const std::vector<ScreenRect>& areas, int barHeight);
    void scheduleSave();
    void saveFrame();
    void windowState(unsigned changed, unsigned now);

    GtkWidget* window_;
    GtkWidget* box_;
    GtkWidget* content_;  // the web view: handed back, not destroyed, when the window goes
    GtkWidget* bar_ = nullptr;
    KeyFilePreferences& prefs_;
    Size contentSize_, minContentSize_;
    int barHeight_ = 0;
    std::string frameName_;
    unsigned saveTimer_ = 0;
    bool fullScreen_ = false, maximized_ = false;
    std::function<void()> entered_, left_;
    std::function<bool(unsigned, unsigned)> keyClaimed_;
    const UserActivation* activation_ = nullptr;
};

}  // namespace orda::desk
