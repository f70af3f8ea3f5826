#!/usr/bin/env node
// Makes the pdf-lib files of tests/data/forms/: a hire form filled by a script the two common
// ways that leave the values without appearance streams.
//
//     NODE_PATH=/path/to/node_modules node tools/make_form_fixtures.js
//
// Needs pdf-lib from the npm registry. The blank form is made with pdf-lib (each field with
// the appearance of its empty value), then loaded again and filled with setText and select,
// and saved with updateFieldAppearances false, so no appearance shows a value:
//   hire_stale.pdf: the filling script sets the AcroForm's NeedAppearances true (the usual
//     recipe); every widget keeps the appearance of the empty form.
//   hire_noap.pdf: the blank form's text and choice widgets have no /AP at all (as some form
//     designers write them); the filled values are in /V only, NeedAppearances is not set.
// The check box and the radio buttons keep the appearances pdf-lib made for them. pdf-lib names
// the font of each field's DA ("/Helvetica 17 Tf") without a DR that holds it: viewers draw it
// in the standard font of that name.
// values.json lists the values each file holds.
'use strict';

const fs = require('fs');
const path = require('path');
const { PDFDocument, PDFName, PDFBool, StandardFonts, TextAlignment } = require('pdf-lib');

const OUT = path.join(__dirname, '..', 'tests', 'data', 'forms');
// A fixed date keeps the files the same run after run.
const DATE = new Date(Date.UTC(2024, 0, 1));

const VALUES = {
  name: 'Tomasz Wierzbicki',
  adjustment: '-42.00 / 12.5%',
  start: '14/03/2025',
  depot: 'Cardiff',
  vehicle: 'Van (3.5 t)',
  notes: 'Collect the keys at reception.\nReturn with a full tank.',
};

async function blankForm(stripAppearances) {
  const doc = await PDFDocument.create();
  doc.setCreationDate(DATE);
  doc.setModificationDate(DATE);
  const page = doc.addPage([595, 842]);
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  page.drawText('Vehicle hire agreement', { x: 50, y: 780, size: 18, font: bold });
  const form = doc.getForm();
  const label = (text, y) => page.drawText(text, { x: 50, y: y + 6, size: 11, font });

  label('Hirer', 720);
  form.createTextField('hirer.name').addToPage(page, { x: 170, y: 715, width: 250, height: 22 });
  label('Adjustment', 680);
  const adjustment = form.createTextField('hirer.adjustment');
  adjustment.addToPage(page, { x: 170, y: 675, width: 150, height: 22 });
  adjustment.setAlignment(TextAlignment.Right);
  label('Start date', 640);
  const start = form.createTextField('hire.start');
  start.addToPage(page, { x: 170, y: 635, width: 120, height: 22 });
  start.setAlignment(TextAlignment.Center);
  label('Depot', 600);
  const depot = form.createDropdown('hire.depot');
  depot.addOptions(['London', 'Bristol', 'Cardiff', 'Leeds']);
  depot.addToPage(page, { x: 170, y: 595, width: 150, height: 22 });
  label('Vehicle', 560);
  const vehicle = form.createOptionList('hire.vehicle');
  vehicle.addOptions(['Small car', 'Estate', 'Van (3.5 t)']);
  vehicle.addToPage(page, { x: 170, y: 520, width: 150, height: 58 });
  label('Notes', 480);
  const notes = form.createTextField('hire.notes');
  notes.enableMultiline();
  notes.addToPage(page, { x: 170, y: 420, width: 300, height: 70 });
  // pdf-lib sizes an empty field's text to fill its box (60 points here); scripts set it.
  notes.setFontSize(10);
  label('Insured', 390);
  form.createCheckBox('hire.insured').addToPage(page, { x: 170, y: 385, width: 16, height: 16 });
  label('Payment: card / invoice', 350);
  const payment = form.createRadioGroup('hire.payment');
  payment.addOptionToPage('card', page, { x: 300, y: 345, width: 16, height: 16 });
  payment.addOptionToPage('invoice', page, { x: 330, y: 345, width: 16, height: 16 });

  if (stripAppearances) {
    for (const field of form.getFields()) {
      const type = field.acroField.dict.get(PDFName.of('FT'));
      if (type === PDFName.of('Tx') || type === PDFName.of('Ch')) {
        for (const widget of field.acroField.getWidgets()) {
          widget.dict.delete(PDFName.of('AP'));
        }
      }
    }
  }
  return doc.save({ useObjectStreams: false, updateFieldAppearances: false });
}

async function fill(bytes, needAppearances) {
  const doc = await PDFDocument.load(bytes);
  doc.setModificationDate(DATE);
  const form = doc.getForm();
  form.getTextField('hirer.name').setText(VALUES.name);
  form.getTextField('hirer.adjustment').setText(VALUES.adjustment);
  form.getTextField('hire.start').setText(VALUES.start);
  form.getDropdown('hire.depot').select(VALUES.depot);
  form.getOptionList('hire.vehicle').select(VALUES.vehicle);
  form.getTextField('hire.notes').setText(VALUES.notes);
  form.getCheckBox('hire.insured').check();
  form.getRadioGroup('hire.payment').select('invoice');
  if (needAppearances) {
    form.acroForm.dict.set(PDFName.of('NeedAppearances'), PDFBool.True);
  }
  return doc.save({ useObjectStreams: false, updateFieldAppearances: false });
}

async function main() {
  fs.mkdirSync(OUT, { recursive: true });
  fs.writeFileSync(path.join(OUT, 'hire_stale.pdf'), await fill(await blankForm(false), true));
  fs.writeFileSync(path.join(OUT, 'hire_noap.pdf'), await fill(await blankForm(true), false));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
