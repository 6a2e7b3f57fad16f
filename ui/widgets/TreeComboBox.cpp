#include "ui/widgets/TreeComboBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleFactory>
#include <algorithm>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QTreeView>

#include "ui/widgets/TreeUtils.h"

namespace pinlore {

namespace {

// The application's style, except that the drop-down is a list below the
// combo that keeps to maxVisibleItems rows and scrolls. (Styles that show the
// drop-down over the combo ignore maxVisibleItems and let a long tree fill the
// screen.)
class TListDropDownStyle : public QProxyStyle {
public:
    explicit TListDropDownStyle(QStyle* base) : QProxyStyle(base) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

TTreeComboBox::TTreeComboBox(QWidget* parent) : QComboBox(parent) {
    // The program's style is a proxy over a named one (which has no name of
    // its own): the drop-down's style wraps a fresh copy of the named one.
    QStyle* named = QApplication::style();
    while (auto* proxy = qobject_cast<QProxyStyle*>(named)) named = proxy->baseStyle();
    if (QStyle* base = QStyleFactory::create(named->name())) {
        auto* style = new TListDropDownStyle(base);
        style->setParent(this);
        setStyle(style);
    }
    Model_ = new QStandardItemModel(this);
    View_ = new QTreeView(this);
    View_->setHeaderHidden(true);
    View_->setRootIsDecorated(true);
    View_->setItemsExpandable(true);
    // Long paths are shown whole: the drop-down widens to its longest node
    // and scrolls sideways beyond the screen's width.
    View_->header()->setStretchLastSection(false);
    View_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    View_->setTextElideMode(Qt::ElideNone);
    View_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setModel(Model_);
    setView(View_);
    setMinimumContentsLength(12);
    // A click or Enter on a node of the drop-down chooses it; closing the
    // drop-down otherwise leaves the text alone.
    connect(this, &QComboBox::activated, this, [this](int) {
        const QModelIndex index = View_->currentIndex();
        if (index.isValid()) ChooseNode(Model_->itemFromIndex(index));
    });
}

void TTreeComboBox::SetText(const QString& text) {
    Text_ = text;
    setToolTip(text);
    update();
}

void TTreeComboBox::ChooseNode(QStandardItem* node) {
    if (!node) return;
    SetText(ComboNodePath(node));
    emit NodeChosen(Text_);
}

void TTreeComboBox::showPopup() {
    setRootModelIndex(QModelIndex());
    View_->expandAll();
    QComboBox::showPopup();
    if (QWidget* popup = View_->parentWidget()) {
        View_->resizeColumnToContents(0);
        const int needed =
            View_->columnWidth(0) + 2 * View_->frameWidth() + View_->verticalScrollBar()->sizeHint().width() + 4;
        const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
        const int width = std::min(std::max(popup->width(), needed), screen.right() - popup->x());
        if (width > popup->width()) popup->resize(width, popup->height());
    }
}

void TTreeComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = Text_;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace pinlore
