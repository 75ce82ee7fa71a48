#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>

namespace tarnwick {

class ServiceSupervisor;

// The status bar's one indicator of the services' health (and the other workstations'): green
// while every one is active, yellow while one is silent, red while one is unreachable or
// signed off; the tooltip lists those that are not active. A click asks for the panel.
class ServiceHealthLabel : public QLabel
{
    Q_OBJECT
public:
    enum class Level
    {
        Good,
        Warning,
        Bad
    };

    ServiceHealthLabel(QList<ServiceSupervisor *> supervisors, QWidget *parent = nullptr);

    Level level() const { return m_level; }
    // The dot's colour for the level: green, yellow, red.
    QColor colour() const;
    void refresh();

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int dotSpace = 16;

    QList<QPointer<ServiceSupervisor>> m_supervisors;
    Level m_level = Level::Good;
};

} // namespace tarnwick
