#pragma once
#include <functional>
#include <string>

namespace orda {

class WebView;

struct Size {
    double width = 0;
    double height = 0;
};

struct MainWindowSpec {
    std::string title;
    Size contentSize;
    Size minContentSize;
    bool transparentTitleBar = true;
    std::string frameName;  // the frame is saved and restored under this name
};

class MainWindow {
public:
    virtual ~MainWindow() = default;
    virtual void setFullScreenObservers(std::function<void()> entered,
                                        std::function<void()> left) = 0;
    virtual void center() = 0;
    virtual void restoreAndSaveFrame(const std::string& name) = 0;
    virtual void present() = 0;  // front, key, application activated
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isKey() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual Size frameSize() const = 0;
    virtual void minimize() {}
    virtual void toggleMaximized() {}
    virtual void toggleFullScreen() {}
};

}  // namespace orda
