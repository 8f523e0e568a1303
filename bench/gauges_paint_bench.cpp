// Cost of one paint of the gauges page: both dials and needles at the design
// size (786 x 300), through the QPainter canvas into an off-screen image, as
// every repaint of the page draws them.

#include "shell/qt/gauges_page.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

void BM_GaugesPaint(benchmark::State& state) {
    TPaintBox pbGauges;
    QFont face("Arial Narrow");
    face.setPixelSize(22);
    pbGauges.setFont(face);
    pbGauges.resize(786, 300);
    TRoundGauge* rpmGauge = nullptr;
    TRoundGauge* speedGauge = nullptr;
    CreateGauges(pbGauges, rpmGauge, speedGauge);
    rpmGauge->value = 2950;
    speedGauge->value = 87.5;

    QImage image(786, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);  // the page's background, erased before every paint
        QPainter painter(&image);
        pbGauges.Canvas().Begin(painter, pbGauges.font());
        pbGaugesPaint(*rpmGauge, *speedGauge);
        pbGauges.Canvas().End();
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    DestroyGauges(rpmGauge, speedGauge);
}
BENCHMARK(BM_GaugesPaint)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
