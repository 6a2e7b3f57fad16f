#pragma once
// A combo box whose drop-down is a tree of type paths. Its text is the path
// of the chosen node without a trailing separator ('Parser\Lexer'), or any
// text set by the program.
#include <QComboBox>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace pinlore {

class TTreeComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TTreeComboBox(QWidget* parent = nullptr);

    QStandardItemModel* Model() const { return Model_; }
    QTreeView* TreeView() const { return View_; }

    QString Text() const { return Text_; }
    void SetText(const QString& text);
    // Chooses a node as a click in the drop-down does.
    void ChooseNode(QStandardItem* node);

    void showPopup() override;

signals:
    void NodeChosen(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStandardItemModel* Model_;
    QTreeView* View_;
    QString Text_;
};

}  // namespace pinlore
