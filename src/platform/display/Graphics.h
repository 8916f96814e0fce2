#pragma once
// Vector drawing commands of a shape or sprite, kept for the renderer and for bounds.
#include <cstdint>
#include <vector>

#include "platform/core/Geometry.h"

namespace zolkavra::platform {

class Graphics {
public:
    enum class Op { Rect, RoundRect, Ellipse, MoveTo, LineTo, CurveTo };
    struct Command {
        Op op;
        double x = 0, y = 0, w = 0, h = 0, r = 0, cx = 0, cy = 0;
        // Styles in force when the command was given.
        std::uint32_t fill = 0;
        double fillAlpha = 0;
        bool filled = false;
        std::uint32_t line = 0;
        double lineAlpha = 0, lineWidth = 0;
        bool stroked = false;
        // Bumped by each beginFill and endFill: path commands of one run make one filled path.
        std::uint32_t fillRun = 0;
    };

    void clear();
    void beginFill(std::uint32_t rgb, double alpha = 1);
    void endFill();
    void lineStyle(double thickness = -1, std::uint32_t rgb = 0, double alpha = 1);
    void drawRect(double x, double y, double w, double h);
    void drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH = -1);
    void drawCircle(double x, double y, double radius);
    void drawEllipse(double x, double y, double w, double h);
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double cx, double cy, double x, double y);

    const std::vector<Command>& commands() const { return commands_; }
    bool empty() const { return commands_.empty(); }
    Rect bounds() const;
    // Bumped by every change, so a renderer can cache what it drew.
    std::uint64_t version() const { return version_; }

private:
    Command styled(Op op) const;
    std::vector<Command> commands_;
    std::uint32_t fill_ = 0, line_ = 0;
    double fillAlpha_ = 0, lineAlpha_ = 0, lineWidth_ = 0;
    bool filled_ = false, stroked_ = false;
    std::uint32_t fillRun_ = 0;
    double penX_ = 0, penY_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace zolkavra::platform
