/*
 * Draws the program's icons, message pictures and splash picture with QPainter instead of loading
 * image files. Small shape helpers draw in a 16 by 16 grid of units. Painters maps image indexes
 * to lambdas built from those helpers, and Paint scales the painter to the requested pixel size
 * before running one. ImageListIcon caches one QIcon per index holding 16 and 32 pixel versions,
 * while MessageImage paints anew on each call and ProgramPicture draws a fixed-size picture at
 * larger scales.
 */
#include "gui/ImageList.h"

#include <QCoreApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

// The pictures are drawn, not shipped: every one on a 16 by 16 grid, so that
// they stay sharp at any size and share one look.

namespace {

const QColor Ink(0x33, 0x3d, 0x4a);
const QColor Blue(0x2f, 0x6f, 0xc6);
const QColor Green(0x2e, 0x9d, 0x4a);
const QColor Red(0xd0, 0x37, 0x2e);
const QColor Orange(0xe8, 0x8a, 0x1a);
const QColor Yellow(0xf2, 0xc3, 0x3b);
const QColor Grey(0x9a, 0xa1, 0xab);
const QColor Purple(0x8a, 0x4f, 0xc2);
const QColor Teal(0x1f, 0x9a, 0x9a);

using TPainterFunction = std::function<void(QPainter&)>;

// Round caps and joins keep short strokes from ending in square corners. The width is in grid
// units, so it grows with the painter's scale.
QPen Outline(const QColor& color, qreal width = 1.0)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws a drum whose side outline runs from the middle of the top cap to the middle of the bottom
// cap, closed by half ellipses. With the defaults the sides span y 3.75 to 12.25, and the caps are
// 3.5 high at y 2 and y 10.5. The top cap is then painted again in a lighter fill over the body.
void Cylinder(QPainter& p, const QColor& body, qreal x = 2, qreal width = 11)
{
    const qreal top = 2, height = 12, cap = 3.5;
    QPainterPath path;
    path.moveTo(x, top + cap / 2);
    path.lineTo(x, top + height - cap / 2);
    // Angles are in degrees: starting at 180 and sweeping 180 traces the lower half of the
    // ellipse, taking the path from the left side round to the right.
    path.arcTo(QRectF(x, top + height - cap, width, cap), 180, 180);
    path.lineTo(x + width, top + cap / 2);
    // From the right side, 0 to 180 runs over the top of the upper cap back to the left, which
    // closes the outline.
    path.arcTo(QRectF(x, top, width, cap), 0, 180);
    // The horizontal gradient is lighter on the left and darker on the right.
    QLinearGradient shade(x, 0, x + width, 0);
    shade.setColorAt(0, body.lighter(135));
    shade.setColorAt(1, body.darker(115));
    p.setPen(Outline(body.darker(160)));
    p.setBrush(shade);
    p.drawPath(path);
    p.setBrush(body.lighter(150));
    p.drawEllipse(QRectF(x, top, width, cap));
}

// A coloured disc in a white ring; the ring keeps it apart from whatever lies under it.
void Badge(QPainter& p, const QColor& color, const QRectF& rect)
{
    p.setPen(Outline(Qt::white, 1.2));
    p.setBrush(color);
    p.drawEllipse(rect);
}

void Plus(QPainter& p, const QPointF& centre, qreal arm, const QColor& color)
{
    p.setPen(Outline(color, 1.6));
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

void Minus(QPainter& p, const QPointF& centre, qreal arm, const QColor& color)
{
    p.setPen(Outline(color, 1.6));
    p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
}

// The points come as an initializer list so a shape can be written in place; drawPolygon joins the
// last point back to the first.
void Polygon(QPainter& p, std::initializer_list<QPointF> points, const QColor& fill,
             const QColor& edge, qreal width = 1.0)
{
    p.setPen(Outline(edge, width));
    p.setBrush(fill);
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

// The execution point's arrow, pointing right.
void ExecutionArrow(QPainter& p, qreal edgeWidth = 1.0)
{
    // The shaft runs from x 1.5 to 8 between y 5.5 and 10.5, and the head spans y 2 to 14 with its
    // tip at (14.5, 8). edgeWidth lets a scaled-up copy keep a thin edge.
    Polygon(p, {{1.5, 5.5}, {8, 5.5}, {8, 2}, {14.5, 8}, {8, 14}, {8, 10.5}, {1.5, 10.5}}, Yellow,
            Yellow.darker(170), edgeWidth);
}

// The tab and back are one polygon; a lighter rectangle from y 6.5 to 13.5 is drawn over it as the
// front, so only the tab shows above it.
void Folder(QPainter& p, const QColor& tint = Yellow)
{
    Polygon(p, {{1, 4}, {1, 13.5}, {15, 13.5}, {15, 5}, {7.5, 5}, {6, 3}, {2, 3}}, tint,
            tint.darker(150));
    p.setBrush(tint.lighter(125));
    p.drawRect(QRectF(1, 6.5, 14, 7));
}

void Letter(QPainter& p, const QRectF& rect, const QString& text, const QColor& color,
            int pixelSize)
{
    // In grid units: the painter's scale makes the letter grow with the icon.
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, text);
}

// A vertical gradient runs from a lighter top to the plain colour at the bottom. The default rect
// fills the grid except for a 2-unit margin.
void RoundedSquare(QPainter& p, const QColor& color, const QRectF& rect = QRectF(2, 2, 12, 12))
{
    QLinearGradient shade(0, rect.top(), 0, rect.bottom());
    shade.setColorAt(0, color.lighter(130));
    shade.setColorAt(1, color);
    p.setPen(Outline(color.darker(150)));
    p.setBrush(shade);
    p.drawRoundedRect(rect, 2.5, 2.5);
}

// Rows start at y 6 and are 2.5 apart, and odd rows end 2 units short. With x 5, right 11 and
// count 3 this gives y 6 from 5 to 11, y 8.5 from 5 to 9, and y 11 from 5 to 11.
void Lines(QPainter& p, qreal x, qreal right, int count, const QColor& color)
{
    p.setPen(Outline(color, 1.0));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(x, 6 + i * 2.5), QPointF(i % 2 ? right - 2 : right, 6 + i * 2.5));
}

void Document(QPainter& p)
{
    Polygon(p, {{3, 1.5}, {10, 1.5}, {13, 4.5}, {13, 14.5}, {3, 14.5}}, Qt::white,
            Grey.darker(140));
}

// The triangle points right, through the top-left corner, the middle of the right edge and the
// bottom-left corner; the default rect puts the tip at (13, 8).
void Triangle(QPainter& p, const QColor& color, const QRectF& rect = QRectF(4, 2.5, 9, 11))
{
    Polygon(p, {rect.topLeft(), {rect.right(), rect.center().y()}, rect.bottomLeft()}, color,
            color.darker(140));
}

// Draws the shaft, then two 3.5-unit head strokes from the tip. The base line runs from the tip
// back toward the start, and setAngle turns copies of it 40 degrees to each side while keeping
// their start at the tip.
void Arrow(QPainter& p, const QPointF& from, const QPointF& to, const QColor& color,
           qreal width = 1.8)
{
    p.setPen(Outline(color, width));
    p.drawLine(from, to);
    const QLineF line(to, from);
    QLineF head1 = line;
    head1.setLength(3.5);
    head1.setAngle(line.angle() + 40);
    QLineF head2 = line;
    head2.setLength(3.5);
    head2.setAngle(line.angle() - 40);
    p.drawLine(head1);
    p.drawLine(head2);
}

void Dot(QPainter& p, const QPointF& centre, qreal radius, const QColor& color)
{
    p.setPen(Outline(color.darker(150)));
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
}

// The lens has radius 4.2 at (6.5, 6.5). The handle starts at (9.7, 9.7), just past the rim on its
// diagonal at about 9.47, and runs toward the corner.
void Magnifier(QPainter& p)
{
    p.setPen(Outline(Ink, 1.8));
    p.setBrush(QColor(0xdd, 0xee, 0xff));
    p.drawEllipse(QPointF(6.5, 6.5), 4.2, 4.2);
    p.setPen(Outline(Ink, 2.4));
    p.drawLine(QPointF(9.7, 9.7), QPointF(14, 14));
}

// Two quadratic curves meet at the left and right middle of rect, with control points 0.4 of the
// height above and below it; the pupil's radius is 0.32 of the height. For rect (1.5, 4, 13, 8)
// the control points sit at y 0.8 and 15.2 and the pupil has radius 2.56 at (8, 8).
void Eye(QPainter& p, const QRectF& rect)
{
    QPainterPath shape;
    shape.moveTo(rect.left(), rect.center().y());
    shape.quadTo(rect.center().x(), rect.top() - rect.height() * 0.4, rect.right(),
                 rect.center().y());
    shape.quadTo(rect.center().x(), rect.bottom() + rect.height() * 0.4, rect.left(),
                 rect.center().y());
    p.setPen(Outline(Ink, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(shape);
    Dot(p, rect.center(), rect.height() * 0.32, Blue);
}

// The radial gradient is centred up and to the left of the disc's centre (8, 8). An empty text
// draws no letter.
void Circle(QPainter& p, const QColor& color, const QString& text)
{
    QRadialGradient shade(QPointF(6, 5), 9);
    shade.setColorAt(0, color.lighter(140));
    shade.setColorAt(1, color);
    p.setPen(Outline(color.darker(140)));
    p.setBrush(shade);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    Letter(p, QRectF(1.5, 1.5, 13, 13), text, Qt::white, 10);
}

// Built once, on the first call. An index without an entry gets a null pixmap from ImageListPixmap
// and an empty icon from ImageListIcon.
const QHash<TImageIndex, TPainterFunction>& Painters()
{
    static const QHash<TImageIndex, TPainterFunction> painters = {
        {TImageIndex::DatabaseDisconnected, [](QPainter& p) { Cylinder(p, Grey); }},
        {TImageIndex::DatabaseConnected,
         [](QPainter& p) {
             Cylinder(p, Blue);
             // The badge covers the drum's lower right corner, from (9, 9) to (15.5, 15.5).
             Badge(p, Green, QRectF(9, 9, 6.5, 6.5));
         }},
        {TImageIndex::ProceduresFolder,
         [](QPainter& p) {
             Folder(p);
             RoundedSquare(p, Blue, QRectF(8, 8, 7, 7));
         }},
        {TImageIndex::Procedure,
         [](QPainter& p) {
             RoundedSquare(p, Blue);
             Letter(p, QRectF(2, 2, 12, 12), QStringLiteral("P"), Qt::white, 10);
         }},
        {TImageIndex::TriggersFolder,
         [](QPainter& p) {
             Folder(p);
             RoundedSquare(p, Orange, QRectF(8, 8, 7, 7));
         }},
        {TImageIndex::Trigger,
         [](QPainter& p) {
             Polygon(p, {{9.5, 1}, {3, 9}, {7.5, 9}, {5.5, 15}, {13, 6.5}, {8.5, 6.5}, {11, 1}},
                     Orange, Orange.darker(150));
         }},
        {TImageIndex::Output,
         [](QPainter& p) {
             p.setPen(Outline(Ink, 1.2));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(1.5, 3.5, 7, 9));
             // The arrow starts inside the box and runs out to the right; Input below mirrors
             // this, running in from the left.
             Arrow(p, QPointF(5, 8), QPointF(14.5, 8), Orange, 2.0);
         }},
        {TImageIndex::Input,
         [](QPainter& p) {
             p.setPen(Outline(Ink, 1.2));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(7.5, 3.5, 7, 9));
             Arrow(p, QPointF(1, 8), QPointF(11, 8), Green, 2.0);
         }},
        {TImageIndex::InputOutput,
         [](QPainter& p) {
             Arrow(p, QPointF(1.5, 5.5), QPointF(13.5, 5.5), Green, 1.8);
             Arrow(p, QPointF(14.5, 11), QPointF(2.5, 11), Orange, 1.8);
         }},
        {TImageIndex::LocalVariable,
         [](QPainter& p) {
             Polygon(p, {{8, 2}, {14, 8}, {8, 14}, {2, 8}}, Teal, Teal.darker(150));
         }},
        {TImageIndex::Run, [](QPainter& p) { Triangle(p, Green); }},
        {TImageIndex::Pause,
         [](QPainter& p) {
             p.setPen(Outline(Blue.darker(140)));
             p.setBrush(Blue);
             p.drawRect(QRectF(3.5, 3, 3.5, 10));
             p.drawRect(QRectF(9, 3, 3.5, 10));
         }},
        {TImageIndex::StepOver,
         [](QPainter& p) {
             QPainterPath arc;
             arc.moveTo(2.5, 9);
             // The arc rises from (2.5, 9) and comes down at x 13, where the arrow at its end
             // points down, toward the dot below.
             arc.cubicTo(3, 1.5, 12.5, 1.5, 13, 8);
             p.setPen(Outline(Blue, 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawPath(arc);
             Arrow(p, QPointF(13, 6), QPointF(13, 9), Blue);
             Dot(p, QPointF(8, 12.5), 2, Ink);
         }},
        {TImageIndex::TraceInto,
         [](QPainter& p) {
             Arrow(p, QPointF(8, 1.5), QPointF(8, 10), Blue);
             Dot(p, QPointF(8, 13), 2, Ink);
         }},
        {TImageIndex::StepOut,
         [](QPainter& p) {
             Arrow(p, QPointF(8, 10.5), QPointF(8, 1.5), Blue);
             Dot(p, QPointF(8, 13), 2, Ink);
         }},
        {TImageIndex::RunToCursor,
         [](QPainter& p) {
             // A narrower triangle on the left, with an I-beam at x 12.5 to its right.
             Triangle(p, Green, QRectF(1.5, 2.5, 8, 11));
             p.setPen(Outline(Ink, 1.4));
             p.drawLine(QPointF(12.5, 2), QPointF(12.5, 14));
             p.drawLine(QPointF(10.5, 2), QPointF(14.5, 2));
             p.drawLine(QPointF(10.5, 14), QPointF(14.5, 14));
         }},
        {TImageIndex::CallStack,
         [](QPainter& p) {
             // Three bars, each 3 units high, at y 2.5, 6.5 and 10.5; only the top one is blue.
             for (int i = 0; i < 3; ++i)
                 RoundedSquare(p, i == 0 ? Blue : Grey, QRectF(2, 2.5 + i * 4, 12, 3));
         }},
        {TImageIndex::ShowExecutionPoint, [](QPainter& p) { ExecutionArrow(p); }},
        {TImageIndex::Evaluate,
         [](QPainter& p) {
             RoundedSquare(p, QColor(0xe9, 0xed, 0xf2), QRectF(1.5, 1.5, 13, 13));
             // Pixel size 8 rather than 10, so two characters fit in the square.
             Letter(p, QRectF(1.5, 1.5, 13, 13), QStringLiteral("x="), Ink, 8);
         }},
        {TImageIndex::Breakpoints,
         [](QPainter& p) {
             Document(p);
             Lines(p, 5, 11, 3, Grey);
             // The dot of radius 3 at (5.5, 11) covers the left end of the third line.
             Dot(p, QPointF(5.5, 11), 3, Red);
         }},
        {TImageIndex::AddWatch,
         [](QPainter& p) {
             Eye(p, QRectF(1, 3, 11, 7));
             Plus(p, QPointF(12, 12), 3, Green);
         }},
        {TImageIndex::Watches, [](QPainter& p) { Eye(p, QRectF(1.5, 4, 13, 8)); }},
        {TImageIndex::Messages,
         [](QPainter& p) {
             QPainterPath bubble;
             bubble.addRoundedRect(QRectF(1.5, 2, 13, 9), 3, 3);
             QPolygonF tail;
             tail << QPointF(4, 10) << QPointF(3.5, 14.5) << QPointF(8, 10.5);
             bubble.addPolygon(tail);
             // simplified() merges the rectangle and the tail into one outline, so no edge is
             // drawn where they overlap.
             bubble = bubble.simplified();
             p.setPen(Outline(Blue.darker(140)));
             p.setBrush(QColor(0xe4, 0xee, 0xfb));
             p.drawPath(bubble);
             Lines(p, 4.5, 12, 2, Blue);
         }},
        {TImageIndex::Reset,
         [](QPainter& p) {
             p.setPen(Outline(Blue, 1.8));
             p.setBrush(Qt::NoBrush);
             // drawArc takes angles in sixteenths of a degree. The arc starts at 60 and sweeps
             // 280, leaving a gap from 340 round to 60 on the upper right; the arrow sits at the
             // arc's 60-degree end.
             p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
             Arrow(p, QPointF(10.5, 1.5), QPointF(11, 4.5), Blue);
         }},
        {TImageIndex::LastStatement,
         [](QPainter& p) {
             Document(p);
             // Pixel size 5 fits three letters across the 10-unit rect.
             Letter(p, QRectF(3, 4, 10, 8), QStringLiteral("SQL"), Blue, 5);
         }},
        {TImageIndex::Results,
         [](QPainter& p) {
             p.setPen(Outline(Ink, 1.0));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(1.5, 2.5, 13, 11));
             // The header band is filled with no outline. Two row lines and two column lines then
             // split the grid into three by three cells.
             p.fillRect(QRectF(2, 3, 12, 3), QColor(0xc9, 0xdb, 0xf3));
             p.drawLine(QPointF(1.5, 6), QPointF(14.5, 6));
             p.drawLine(QPointF(1.5, 9.7), QPointF(14.5, 9.7));
             p.drawLine(QPointF(6, 2.5), QPointF(6, 13.5));
             p.drawLine(QPointF(10.3, 2.5), QPointF(10.3, 13.5));
         }},
        {TImageIndex::Stop,
         [](QPainter& p) {
             p.setPen(Outline(Red.darker(140)));
             p.setBrush(Red);
             p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
         }},
        {TImageIndex::BreakpointEnabled, [](QPainter& p) { Dot(p, QPointF(8, 8), 5, Red); }},
        {TImageIndex::BreakpointDisabled,
         [](QPainter& p) {
             p.setPen(Outline(Grey.darker(120), 1.4));
             p.setBrush(QColor(0xee, 0xee, 0xee));
             p.drawEllipse(QPointF(8, 8), 5, 5);
         }},
        {TImageIndex::RegisterDatabase,
         [](QPainter& p) {
             // The drum is moved left and narrowed to x 1 to 11, so the 7-unit badge at (8.5, 8.5)
             // covers less of it.
             Cylinder(p, Blue, 1, 10);
             Badge(p, Green, QRectF(8.5, 8.5, 7, 7));
             Plus(p, QPointF(12, 12), 2, Qt::white);
         }},
        {TImageIndex::UnregisterDatabase,
         [](QPainter& p) {
             Cylinder(p, Blue, 1, 10);
             Badge(p, Red, QRectF(8.5, 8.5, 7, 7));
             Minus(p, QPointF(12, 12), 2, Qt::white);
         }},
        {TImageIndex::DatabaseProperties,
         [](QPainter& p) {
             Cylinder(p, Blue, 1, 10);
             Badge(p, Orange, QRectF(8.5, 8.5, 7, 7));
             Letter(p, QRectF(8.5, 8.5, 7, 7), QStringLiteral("i"), Qt::white, 6);
         }},
        {TImageIndex::DebugRoutine,
         [](QPainter& p) {
             RoundedSquare(p, Blue, QRectF(1.5, 1.5, 10, 10));
             Letter(p, QRectF(1.5, 1.5, 10, 10), QStringLiteral("P"), Qt::white, 8);
             // The routine square is shrunk to 10 units so the run triangle can sit on its lower
             // right.
             Triangle(p, Green, QRectF(8.5, 7.5, 6.5, 8));
         }},
        {TImageIndex::OpenRoutines,
         [](QPainter& p) {
             Folder(p);
             Badge(p, Green, QRectF(8.5, 8.5, 7, 7));
             Plus(p, QPointF(12, 12), 2, Qt::white);
         }},
        {TImageIndex::SQLEditor,
         [](QPainter& p) {
             Document(p);
             Letter(p, QRectF(3, 4, 10, 8), QStringLiteral("SQL"), Purple, 5);
             p.setPen(Outline(Purple, 1.0));
             p.drawLine(QPointF(5, 12), QPointF(11, 12));
         }},
        {TImageIndex::Commit,
         [](QPainter& p) {
             p.setPen(Outline(Green, 2.6));
             // Two separate lines meet at (6.5, 12.5); their round caps make the corner look
             // joined.
             p.drawLine(QPointF(2.5, 8.5), QPointF(6.5, 12.5));
             p.drawLine(QPointF(6.5, 12.5), QPointF(13.5, 3.5));
         }},
        {TImageIndex::Rollback,
         [](QPainter& p) {
             QPainterPath arc;
             arc.moveTo(13, 13);
             arc.cubicTo(14, 4, 6, 3, 3.5, 7);
             p.setPen(Outline(Red, 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawPath(arc);
             // The arrow's tip lands beside the curve's end at (3.5, 7).
             Arrow(p, QPointF(4.5, 3.5), QPointF(3.5, 7.5), Red);
         }},
        {TImageIndex::Find, [](QPainter& p) { Magnifier(p); }},
        {TImageIndex::FindNext,
         [](QPainter& p) {
             Magnifier(p);
             Arrow(p, QPointF(9, 14.5), QPointF(15, 14.5), Green, 1.4);
         }},
        {TImageIndex::Help, [](QPainter& p) { Circle(p, Blue, QStringLiteral("?")); }},
        {TImageIndex::About, [](QPainter& p) { Circle(p, Teal, QStringLiteral("i")); }},
        {TImageIndex::Exit,
         [](QPainter& p) {
             p.setPen(Outline(Ink, 1.2));
             p.setBrush(QColor(0xc8, 0x9b, 0x6b));
             p.drawRect(QRectF(2.5, 1.5, 7, 13));
             // The arrow leaves the door at x 7, inside its right edge at 9.5, and runs out to x
             // 15.
             Arrow(p, QPointF(7, 8), QPointF(15, 8), Red, 1.8);
         }},
        {TImageIndex::Connect,
         [](QPainter& p) {
             p.setPen(Outline(Ink, 1.6));
             p.drawLine(QPointF(5, 2), QPointF(5, 6));
             p.drawLine(QPointF(11, 2), QPointF(11, 6));
             RoundedSquare(p, Green, QRectF(3, 6, 10, 5));
             p.setPen(Outline(Ink, 1.8));
             p.drawLine(QPointF(8, 11), QPointF(8, 15));
         }},
        {TImageIndex::Welcome,
         [](QPainter& p) {
             Polygon(p, {{1, 8}, {8, 1.5}, {15, 8}}, Red, Red.darker(140));
             p.setPen(Outline(Ink));
             p.setBrush(QColor(0xf4, 0xe7, 0xc8));
             p.drawRect(QRectF(3, 8, 10, 6.5));
             p.setBrush(Blue);
             p.drawRect(QRectF(6.5, 10, 3, 4.5));
         }},
        {TImageIndex::FunctionsFolder,
         [](QPainter& p) {
             Folder(p);
             RoundedSquare(p, Purple, QRectF(8, 8, 7, 7));
         }},
        {TImageIndex::Function,
         [](QPainter& p) {
             RoundedSquare(p, Purple);
             Letter(p, QRectF(2, 2, 12, 12), QStringLiteral("f"), Qt::white, 10);
         }},
    };
    return painters;
}

// A new pixmap's pixels are not set, hence the transparent fill. The scale maps the 16-unit grid
// onto size pixels: at 32 a point at (8, 8) lands on (16, 16) and a 1-unit pen is 2 pixels wide.
QPixmap Paint(const TPainterFunction& painter, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 16.0, size / 16.0);
    painter(p);
    return pixmap;
}

} // namespace

QPixmap ImageListPixmap(TImageIndex index, int size)
{
    const auto painter = Painters().find(index);
    if (painter == Painters().end())
        return QPixmap();
    return Paint(*painter, size);
}

QIcon ImageListIcon(TImageIndex index)
{
    // Drawing is cheap but not free; the tree asks for icons on every paint.
    static QHash<TImageIndex, QIcon> cache;
    const auto cached = cache.constFind(index);
    if (cached != cache.constEnd())
        return *cached;
    QIcon icon;
    if (Painters().contains(index)) {
        // Holding two sizes lets QIcon pick the nearer one instead of scaling a single pixmap.
        icon.addPixmap(ImageListPixmap(index, 16));
        icon.addPixmap(ImageListPixmap(index, 32));
    }
    // An index with no painter is cached too, as an empty icon, so it is not looked up again.
    cache.insert(index, icon);
    return icon;
}

QPixmap MessageImage(TMessageImage kind, int size)
{
    // Each call paints anew, with no cache; a value outside these cases falls through to a null
    // pixmap.
    switch (kind) {
    case TMessageImage::Information:
        return Paint([](QPainter& p) { Circle(p, Blue, QStringLiteral("i")); }, size);
    case TMessageImage::Warning:
        return Paint(
            [](QPainter& p) {
                Polygon(p, {{8, 1.2}, {15, 14.3}, {1, 14.3}}, Yellow, Orange.darker(150));
                Letter(p, QRectF(1, 4, 14, 11), QStringLiteral("!"), Ink, 9);
            },
            size);
    case TMessageImage::Error:
        return Paint(
            [](QPainter& p) {
                // Empty text leaves the disc bare for the white cross drawn over it.
                Circle(p, Red, QString());
                p.setPen(Outline(Qt::white, 2.0));
                p.drawLine(QPointF(5.3, 5.3), QPointF(10.7, 10.7));
                p.drawLine(QPointF(10.7, 5.3), QPointF(5.3, 10.7));
            },
            size);
    case TMessageImage::Confirmation:
        return Paint([](QPainter& p) { Circle(p, Green, QStringLiteral("?")); }, size);
    }
    return QPixmap();
}

QPixmap ProgramPicture()
{
    // The picture is not cleared first, because the sky gradient filled over the whole rect below
    // covers every pixel.
    const QSize size(480, 280);
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1d, 0x3f, 0x6e));
    sky.setColorAt(1, QColor(0x0d, 0x1c, 0x33));
    p.fillRect(picture.rect(), sky);

    // A large database with an execution arrow beside it.
    p.save();
    // At scale 9 the drum's grid span of x 2 to 13 and y 2 to 14 lands at pixels 58 to 157 and 78
    // to 186.
    p.translate(40, 60);
    p.scale(9, 9);
    Cylinder(p, Blue);
    p.restore();
    p.save();
    p.translate(150, 110);
    p.scale(4, 4);
    // Scaled by 4 from (150, 110), the arrow spans pixels 156 to 208 across, and the edge width of
    // 0.4 becomes 1.6 pixels.
    ExecutionArrow(p, 0.4);
    p.restore();

    QFont title = p.font();
    title.setPixelSize(44);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(220, 80, 250, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tamrin"));
    QFont subtitle = p.font();
    subtitle.setPixelSize(16);
    subtitle.setBold(false);
    p.setFont(subtitle);
    p.setPen(QColor(0xc9, 0xdb, 0xf3));
    p.drawText(QRect(222, 138, 250, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Stored routine debugger for\nFirebird and InterBase"));
    return picture;
}
