#pragma once

#include <QWidget>
#include <memory>

class QSvgRenderer;

// A vector picture of the resource bundle, scaled proportionally into the view and centred;
// empty when the picture cannot be loaded.
class ChatPicture : public QWidget
{
    Q_OBJECT

public:
    // `name` and `extension` as in ResourceBundle::file.
    ChatPicture(const QString &name, const QString &extension, QWidget *parent = nullptr);
    ~ChatPicture() override;

    bool isLoaded() const { return m_renderer != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<QSvgRenderer> m_renderer;
};
