// The permission assistant's instruction card (560 x 118 points): a close
// button, the instruction to drag the program into the accessibility list, an
// "Open Settings" button and a draggable card of the program that carries its
// file URL. Where the desktop names what is missing instead, the card says
// that and offers neither the button nor the drag. Built once, in code.
#pragma once

#include <QPixmap>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/ui_view.h"

class QAbstractButton;
class QLabel;
class QMimeData;
class QPushButton;

namespace tessellon {

// A symbol image of the icon set, in the colour the card gives it.
class TessellonSymbolView : public QWidget {
 public:
  enum class Symbol { xmark, arrowDown, handDraw };
  TessellonSymbolView(Symbol symbol, const QString& description, QWidget* parent);
  Symbol symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Symbol symbol_;
};

class TessellonPermissionDragView : public QWidget {
 public:
  TessellonPermissionDragView(const QUrl& appURL, const QPixmap& appIcon,
                              QWidget* parent = nullptr);

  const QUrl& appURL() const { return appURL_; }
  QWidget* cardView() const { return cardView_; }
  QLabel* iconView() const { return icon_; }
  // The card's opacity: faded while a drag runs.
  double cardAlpha() const { return cardAlpha_; }
  bool isDark() const { return dark_; }
  QColor cardBackground() const;
  QColor cardBorder() const;

  // What a drag carries: one file URL, the program's.
  std::unique_ptr<QMimeData> dragMimeData() const;
  // The only operation offered: a copy.
  static Qt::DropActions sourceOperationMask() { return Qt::CopyAction; }
  // The card drawn into an image of the view's size, taken before it fades.
  QPixmap draggingImage();
  // The drag's start and end: the card fades to 0.22 and comes back to 1.0.
  void draggingSessionWillBegin();
  void draggingSessionEnded();

  // Reads the palette: dark when its window colour is dark.
  void updateAppearance();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setCardAlpha(double alpha);

  QUrl appURL_;
  QWidget* cardView_ = nullptr;
  QLabel* icon_ = nullptr;
  QLabel* name_ = nullptr;
  TessellonSymbolView* hand_ = nullptr;
  double cardAlpha_ = 1.0;
  bool dark_ = false;
};

class TessellonPermissionAssistantContentView : public ui::View {
 public:
  TessellonPermissionAssistantContentView(const QUrl& appURL, const QPixmap& appIcon,
                                          std::function<void()> onClose,
                                          std::function<void()> onOpenSettings,
                                          QWidget* parent = nullptr);

  void closePressed();
  void openSettingsPressed();

  // Says what the desktop lacks in place of the instructions; empty brings
  // the instructions back.
  void setMissingRequirement(const std::string& text);
  const std::string& missingRequirement() const { return missing_; }

  QAbstractButton* closeButton() const { return closeButton_; }
  QPushButton* openSettingsButton() const { return openButton_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* hintLabel() const { return hint_; }
  TessellonSymbolView* arrowView() const { return arrow_; }
  TessellonPermissionDragView* dragView() const { return drag_; }
  // The texts the labels stand for, before truncation.
  QString titleText() const { return titleText_; }
  QString hintText() const { return hintText_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setup(const QUrl& appURL, const QPixmap& appIcon);
  void layoutViews();

  std::function<void()> onClose_;
  std::function<void()> onOpenSettings_;
  std::string missing_;
  QString titleText_;
  QString hintText_;
  QAbstractButton* closeButton_ = nullptr;
  TessellonSymbolView* arrow_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* openButton_ = nullptr;
  TessellonPermissionDragView* drag_ = nullptr;
};

}  // namespace tessellon
