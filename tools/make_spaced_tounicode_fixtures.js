#!/usr/bin/env node
// Makes tests/data/scripts/spaced_tounicode/: the same sentences of several scripts written by
// pdfkit and pdfmake, the Node libraries behind many web applications' reports, and
// sentences.json, what each page holds.
//
//     NODE_PATH=/path/to/node_modules node tools/make_spaced_tounicode_fixtures.js
//
// Needs pdfkit and pdfmake from the npm registry, and the DejaVu and Noto fonts of Debian
// (fonts-dejavu-core, fonts-noto-core). Both libraries shape with fontkit and write the
// ToUnicode value of a glyph that stands for several characters (a ligature, a conjunct, a letter
// with its points) as hexadecimal groups parted by spaces: <0066 0069> for "fi", in bfchar
// entries and in bfrange arrays.
//
// Pages: "rtl" (Arabic, Hebrew, Persian and Urdu sentences with numbers and Latin names, and an
// English sentence quoting Hebrew and Arabic), "ltr" (an English page quoting Arabic and Hebrew,
// and a Latin paragraph set in a font with fi, fl and ffi ligatures), "marks" (pointed Hebrew,
// Arabic with harakat, Hindi with its conjuncts, Bengali, Tamil and Thai). Each sentence is a
// paragraph of its own, short enough for one line. Neither library orders right-to-left text:
// such words come out as the library draws them, left to right. sentences.json maps each file
// to its pages' sentences in logical order ("pages"), and lists those without a right-to-left
// letter ("whole"): the sentences the libraries draw in reading order.
'use strict';

const fs = require('fs');
const path = require('path');
const PDFDocument = require('pdfkit');
const pdfmake = require('pdfmake');

const OUT = path.join(__dirname, '..', 'tests', 'data', 'scripts', 'spaced_tounicode');
const FONT_DIRS = ['/usr/share/fonts/truetype/dejavu', '/usr/share/fonts/truetype/noto'];
// A fixed date keeps the files (and their identifiers, made from it) the same run after run.
const DATE = new Date(Date.UTC(2024, 0, 1));

const LIGATURES = 'The official firefly flew off the fjord to find affluent waffles';

const PAGES = [
  ['rtl', [
    ['ar', 'تقرير Acme Corp لعام 2024: ارتفعت المبيعات بنسبة 15% (مقارنة بعام 2023).'],
    ['ar', 'سعر الدولار اليوم 3.75 ريال.'],
    ['ar', 'لا تقلق، الإيرادات في ازدياد.'],
    ['he', 'המכירות של Acme Corp עלו ב-15% בשנת 2024 (לעומת 2023).'],
    ['he', 'שלום לכולם, מה שלומכם היום?'],
    ['fa', 'امسال سال خوبی برای شرکت ما بود.'],
    ['ur', 'میں ہر روز اردو اخبار پڑھتا ہوں۔'],
    ['en', 'The word שלום means peace and مرحبا means hello since 1999.'],
  ]],
  ['ltr', [
    ['en', 'The annual report was published in March.'],
    ['ar', 'تقرير Acme Corp لعام 2024: ارتفعت المبيعات بنسبة 15%.'],
    ['he', 'המכירות של Acme Corp עלו ב-15% בשנת 2024.'],
    ['en', 'The word שלום means peace and مرحبا means hello.'],
    ['lig', LIGATURES],
  ]],
  ['marks', [
    ['hep', 'בְּרֵאשִׁית בָּרָא אֱלֹהִים אֵת הַשָּׁמַיִם'],
    ['ar', 'عَلَيْكُمْ وَرَحْمَةُ اللَّهِ'],
    ['ar', 'السَّلَامُ جَمِيلٌ.'],
    ['hi', 'क्षत्रिय परीक्षा में ज्ञान'],
    ['hi', 'भारत की संस्कृति प्राचीन और सिद्ध है।'],
    ['bn', 'আমি তোমার জন্য এবং কিছু লিখি।'],
    ['ta', 'தமிழ் மொழி மிகவும் பழமையானது.'],
    ['th', 'สวัสดีครับ ยินดีต้อนรับ'],
  ]],
];

// Font file of each language. DejaVu Sans has the ff, fi, fl, ffi and ffl ligatures, and pointed
// Hebrew letters of one glyph (yod with hiriq).
const FONTS = {
  en: 'NotoSans-Regular.ttf',
  lig: 'DejaVuSans.ttf',
  hep: 'DejaVuSans.ttf',
  ar: 'NotoNaskhArabic-Regular.ttf',
  fa: 'NotoNaskhArabic-Regular.ttf',
  ur: 'NotoNaskhArabic-Regular.ttf',
  he: 'NotoSansHebrew-Regular.ttf',
  hi: 'NotoSansDevanagari-Regular.ttf',
  bn: 'NotoSansBengali-Regular.ttf',
  ta: 'NotoSansTamil-Regular.ttf',
  th: 'NotoSansThai-Regular.ttf',
};

const RTL = ['ar', 'fa', 'ur', 'he', 'hep'];

function fontFile(name) {
  for (const dir of FONT_DIRS) {
    const file = path.join(dir, name);
    if (fs.existsSync(file)) {
      return file;
    }
  }
  throw new Error('font not found: ' + name);
}

const INFO = {Title: 'Sentences', Producer: 'pdfkit', CreationDate: DATE, ModDate: DATE};

// The runs of a paragraph, [font key, text]: Arabic and Hebrew letters in their language's font,
// other letters and digits (Latin names, numbers) in Noto Sans; spaces and punctuation stay
// with the run before them. Neither library falls back to another font by itself.
function runsOf(lang, text) {
  const runs = [];
  for (const ch of text) {
    const u = ch.codePointAt(0);
    let key = null;
    if ((u >= 0x600 && u <= 0x6ff) || (u >= 0xfb50 && u <= 0xfeff)) {
      key = ['fa', 'ur'].includes(lang) ? lang : 'ar';
    } else if (u >= 0x590 && u <= 0x5ff) {
      key = lang === 'hep' ? 'hep' : 'he';
    } else if (/[\p{L}\p{N}]/u.test(ch)) {
      key = RTL.includes(lang) ? 'en' : lang;
    }
    if (runs.length && (key === null || key === runs[runs.length - 1][0])) {
      runs[runs.length - 1][1] += ch;
    } else {
      runs.push([key || lang, ch]);
    }
  }
  return runs;
}

function writePdfkit(file) {
  return new Promise((resolve, reject) => {
    const doc = new PDFDocument({autoFirstPage: false, info: INFO, size: 'A4', margin: 56});
    const out = fs.createWriteStream(file);
    out.on('finish', resolve);
    out.on('error', reject);
    doc.pipe(out);
    for (const [, sentences] of PAGES) {
      doc.addPage();
      for (const [lang, text] of sentences) {
        // Right-to-left paragraphs are set against the right margin, as a user would, but for
        // those of several runs: pdfkit draws the runs of such a paragraph over each other.
        const runs = runsOf(lang, text);
        const align = RTL.includes(lang) && runs.length === 1 ? 'right' : 'left';
        runs.forEach(([key, run], i) => {
          doc.font(fontFile(FONTS[key])).fontSize(13);
          doc.text(run, {align, paragraphGap: 10, continued: i + 1 < runs.length});
        });
      }
    }
    doc.end();
  });
}

async function writePdfmake(file) {
  // Noto Serif for the ligatures here: its ffi, ffl, fi and fl.
  const fonts = {};
  for (const [lang, name] of Object.entries({...FONTS, lig: 'NotoSerif-Regular.ttf'})) {
    const f = fontFile(name);
    fonts[lang] = {normal: f, bold: f, italics: f, bolditalics: f};
  }
  pdfmake.setFonts(fonts);
  pdfmake.setUrlAccessPolicy(() => false);
  pdfmake.setLocalAccessPolicy((p) => FONT_DIRS.some((dir) => p.startsWith(dir + '/')));
  const content = [];
  PAGES.forEach(([, sentences], n) => {
    sentences.forEach(([lang, text], i) => {
      const rtl = RTL.includes(lang);
      content.push({
        text: runsOf(lang, text).map(([key, run]) => ({text: run, font: key})),
        fontSize: 13, margin: [0, 0, 0, 10],
        alignment: rtl ? 'right' : 'left',
        pageBreak: n > 0 && i === 0 ? 'before' : undefined,
      });
    });
  });
  const docDefinition = {
    content, pageSize: 'A4', pageMargins: 56, defaultStyle: {font: 'en'},
    info: {title: 'Sentences', producer: 'pdfmake', creationDate: DATE, modDate: DATE},
  };
  await pdfmake.createPdf(docDefinition).write(file);
}

async function main() {
  fs.mkdirSync(OUT, {recursive: true});
  await writePdfkit(path.join(OUT, 'pdfkit.pdf'));
  await writePdfmake(path.join(OUT, 'pdfmake.pdf'));
  const pages = PAGES.map(([, sentences]) => sentences.map(([, text]) => text));
  const whole = pages.flat().filter((text) => !/[\u0590-\u06ff\ufb1d-\ufeff]/u.test(text));
  const truth = {'pdfkit.pdf': {pages, whole}, 'pdfmake.pdf': {pages, whole}};
  fs.writeFileSync(path.join(OUT, 'sentences.json'), JSON.stringify(truth, null, 1) + '\n');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
