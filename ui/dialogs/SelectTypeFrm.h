#pragma once
// The type picker: every known type as a tree; only a type without subtypes
// (a leaf) can be chosen.
#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

namespace pinlore {

class TFrmSelectType : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSelectType(QWidget* parent = nullptr);

    QTreeWidget* tvType;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // In: the current type path, selected when the window shows. Out, after
    // OK: the chosen type's path with its trailing "\".
    QString SelectedPath;

    // The OK step: closes with OK when a leaf type is selected.
    void OkStep();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace pinlore
