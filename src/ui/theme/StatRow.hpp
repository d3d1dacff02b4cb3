#pragma once
// A label and value row: the label (qvBody, `muted`) at the left, a gap of at
// least 12, the value (size 13) at the right in valueColor, else `ink`.

#include <QColor>
#include <QWidget>

#include <optional>

namespace qv {

class StatRow : public QWidget {
    Q_OBJECT
public:
    StatRow(const QString& label, const QString& value, std::optional<QColor> valueColor = std::nullopt,
            QWidget* parent = nullptr);

    void setValue(const QString& value);
    // The colour the value is drawn in with the current theme.
    QColor effectiveValueColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString value_;
    std::optional<QColor> valueColor_;
};

} // namespace qv
