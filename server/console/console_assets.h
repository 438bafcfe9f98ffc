// The console's own script and style sheet, served from memory beside the chart library.
#pragma once

namespace velmora::server {

// Draws each <canvas data-chart="ID"> from the Chart.js configuration in the JSON element ID.
inline constexpr const char *kConsoleScript = R"js('use strict';
document.querySelectorAll('canvas[data-chart]').forEach(function (canvas) {
  var source = document.getElementById(canvas.dataset.chart);
  if (!source || typeof Chart === 'undefined') return;
  var chart = JSON.parse(source.textContent);
  var palette = ['#7b5cd6', '#ff7fb0', '#2fb39b', '#f0a830', '#4a90e2', '#a0a0b0', '#d64545'];
  chart.data.datasets.forEach(function (set, i) {
    var colour = palette[i % palette.length];
    set.borderColor = set.borderColor || colour;
    set.backgroundColor = set.backgroundColor || (chart.type === 'line' || set.type === 'line' ? colour : colour + 'cc');
    if (set.type === 'line' || chart.type === 'line') set.tension = 0.2;
  });
  chart.options = Object.assign({animation: false, responsive: true, maintainAspectRatio: false}, chart.options || {});
  chart.options.scales = chart.options.scales || {};
  chart.options.scales.y = Object.assign({beginAtZero: true, ticks: {precision: 0}}, chart.options.scales.y || {});
  new Chart(canvas, chart);
  canvas.dataset.drawn = 'true';
});
)js";

inline constexpr const char *kConsoleStyle = R"css(
body { font: 15px/1.45 system-ui, sans-serif; margin: 0; color: #1d1d28; background: #f6f4f8; }
header { display: flex; align-items: center; gap: 1.5em; padding: .6em 1.2em; background: #3b2f5c; color: #fff; flex-wrap: wrap; }
header nav a { color: #e6dcff; margin-right: 1em; text-decoration: none; }
header nav a[aria-current=page] { color: #fff; font-weight: 600; border-bottom: 2px solid #ff9ec7; }
header .logout { margin-left: auto; }
main { padding: 1em 1.4em 3em; max-width: 1200px; }
h1 { margin: .2em 0 .4em; font-size: 1.5em; }
table { border-collapse: collapse; background: #fff; margin: 1em 0; min-width: 50%; }
th, td { border: 1px solid #ddd6e8; padding: .3em .7em; text-align: right; }
th { background: #ece6f6; }
td:first-child, th:first-child { text-align: left; }
.chart { position: relative; height: 320px; background: #fff; border: 1px solid #ddd6e8; padding: .5em; }
.range, .composer { display: flex; gap: 1em; align-items: end; flex-wrap: wrap; margin: .8em 0; }
.composer { flex-direction: column; align-items: stretch; max-width: 640px; }
.composer textarea, .composer input[name=data] { width: 100%; box-sizing: border-box; }
.composer label { display: block; }
fieldset label { display: block; margin: .2em 0; }
.error { color: #a4002a; font-weight: 600; }
.done { color: #1d6b2a; font-weight: 600; }
.preview { background: #fff; border: 1px solid #ddd6e8; padding: .6em 1em; max-width: 640px; }
.notification { background: #2b2b33; color: #fff; border-radius: 12px; padding: .6em 1em; max-width: 360px; }
.notification p { margin: .2em 0 0; }
pre { background: #fff; border: 1px solid #ddd6e8; padding: 1em; overflow: auto; }
body.login { display: grid; place-items: center; min-height: 100vh; }
body.login form { background: #fff; padding: 2em; border: 1px solid #ddd6e8; display: grid; gap: 1em; }
button { padding: .35em 1em; }
)css";

}  // namespace velmora::server
