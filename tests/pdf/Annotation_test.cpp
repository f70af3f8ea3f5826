// Form-field annotations: the choice of appearance by "AS", the rectangle, and the generated
// appearance of a text field.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/support/GfxTestSupport.h"
#include "pdf/Annotation.h"
#include "pdf/ByteString.h"
#include "pdf/Memory.h"
#include "pdf/Stream.h"

namespace {

using Lines = std::vector<std::string>;

std::string streamBytes(const PdfObject &obj) {
  std::string out;
  obj.streamRewind();
  for (int c; (c = obj.streamReadByte()) >= 0;) {
    out += static_cast<char>(c);
  }
  obj.streamFinish();
  return out;
}

} // namespace

TEST(FormAnnotation, AppearanceChoiceAndRectangle) {
  struct Case {
    const char *annotation;
    int appearance; // object number of the chosen appearance; 0: none (not ok)
    double rect[4];
  } cases[] = {
      {"<< /Rect [0 0 10 10] /AP << /N << /On 10 0 R /Off 11 0 R >> >> /AS /On >>", 10,
       {0, 0, 10, 10}},
      // A state missing from the dictionary falls back to "Off".
      {"<< /Rect [0 0 10 10] /AP << /N << /On 10 0 R /Off 11 0 R >> >> /AS /Other >>", 11,
       {0, 0, 10, 10}},
      {"<< /Rect [0 0 10 10] /AP << /N << /On 10 0 R >> >> /AS /Other >>", 0, {0, 0, 10, 10}},
      // Without "AS" the normal appearance itself.
      {"<< /Rect [20 30 5 4] /AP << /N 12 0 R >> >>", 12, {5, 4, 20, 30}},
      {"<< /Rect [0 0 10 10] /AP << /N << /On 10 0 R >> >> >>", 0, {0, 0, 10, 10}},
      {"<< /Rect [0 0 10 10] /AP << /D 12 0 R >> >>", 0, {0, 0, 10, 10}},
      {"<< /Rect [0 0 10 10] >>", 0, {0, 0, 10, 10}},
      // A rectangle of three numbers gives the unit square.
      {"<< /Rect [5 5 10] /AP << /N 12 0 R >> >>", 12, {0, 0, 1, 1}},
      {"<< /AP << /N 12 0 R >> >>", 12, {0, 0, 1, 1}},
      // The Hidden flag (2) drops the annotation whatever the other flags; the others keep it.
      {"<< /F 6 /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 0, {0, 0, 10, 10}},
      {"<< /F 2 /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 0, {0, 0, 10, 10}},
      {"<< /F 35 /Rect [0 0 10 10] /AP << /N << /On 10 0 R >> >> /AS /On >>", 0, {0, 0, 10, 10}},
      {"<< /F 4 /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 12, {0, 0, 10, 10}},
      {"<< /F 33 /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 12, {0, 0, 10, 10}},
      {"<< /F (2) /Rect [0 0 10 10] /AP << /N 12 0 R >> >>", 12, {0, 0, 10, 10}},
  };
  for (const Case &c : cases) {
    PdfObject dict = parseObject(c.annotation);
    FormAnnotation annotation(nullptr, nullptr, dict.dictValue());
    EXPECT_EQ(annotation.ok(), c.appearance != 0) << c.annotation;
    if (c.appearance) {
      ASSERT_TRUE(annotation.appearanceObject().isRef()) << c.annotation;
      EXPECT_EQ(annotation.appearanceObject().refNumber(), c.appearance) << c.annotation;
    }
    EXPECT_EQ(std::vector<double>({annotation.xMin, annotation.yMin, annotation.xMax,
                                   annotation.yMax}),
              std::vector<double>(c.rect, c.rect + 4))
        << c.annotation;
  }
}

TEST(FormAnnotation, AnnotationListKeepsThoseWithAppearances) {
  PdfObject annots = parseObject("[<< /Subtype /Link /Rect [0 0 1 1] /AP << /N 5 0 R >> >>"
                                 " << /Subtype /Widget /Rect [0 0 1 1] >> 7"
                                 " << /Subtype /Widget /AP << /N 6 0 R >> >>]");
  AnnotationList list(nullptr, nullptr, &annots);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.annotation(0)->appearanceObject().refNumber(), 5);
  EXPECT_EQ(list.annotation(1)->appearanceObject().refNumber(), 6);
  PdfObject notArray = parseObject("<< >>");
  EXPECT_EQ(AnnotationList(nullptr, nullptr, &notArray).count(), 0);
}

TEST(FormAnnotation, GeneratedTextFieldAppearance) {
  struct Case {
    const char *field;
    const char *rect;
    std::string content;
    const char *resources; // the Resources entry the stream gets, or null
  } cases[] = {
      // Size 0 becomes 0.67 of the height: 13.40 for a height of 20.
      {"<< /DA (/Helv 0 Tf 0 g) /V (a\\(b\\)) >>", "[0 0 100 20]",
       "/Tx BMC\nq BT\n/Helv 13.40 Tf 0 g\n1 0 0 1 2.00 6.60 Tm\n13.4 TL\n(a\\(b\\)) Tj\nET Q\n"
       "EMC\n",
       nullptr},
      {"<< /DA (/Helv 12 Tf) /V (one\r\ntwo\\\\\001) >>", "[10 10 110 40]",
       "/Tx BMC\nq BT\n/Helv 12 Tf\n1 0 0 1 2.00 18.00 Tm\n12 TL\n(one) Tj\nT*\n(two\\\\\\001) Tj\n"
       "ET Q\nEMC\n",
       nullptr},
      {"<< /DA (/Helv 8 Tf) /V (a\rb\nc) /DR << /Font << /Helv 1 0 R >> >> >>", "[0 0 50 10]",
       "/Tx BMC\nq BT\n/Helv 8 Tf\n1 0 0 1 2.00 2.00 Tm\n8 TL\n(a) Tj\nT*\n(b) Tj\nT*\n(c) Tj\n"
       "ET Q\nEMC\n",
       "field"},
      // No value: no text; without "Tf" the size is 10 and DA stays.
      {"<< /DA (0 g) /Parent << /DR << /A 1 >> >> >>", "[0 0 50 10]",
       "/Tx BMC\nq BT\n0 g\nET Q\nEMC\n", "parent"},
      {"<< /DA (/F 9 Tf) >>", "[0 0 50 10]", "/Tx BMC\nq BT\n/F 9 Tf\nET Q\nEMC\n", "acroform"},
  };
  PdfObject acroForm = parseObject("<< /DR << /Which (acroform) >> >>");
  for (const Case &c : cases) {
    PdfObject field = parseObject(c.field);
    PdfObject annotDict = parseObject(std::string("<< /Rect ") + c.rect + " >>");
    FormAnnotation annotation(nullptr, nullptr, annotDict.dictValue());
    EXPECT_FALSE(annotation.ok());
    annotation.generateTextFieldAppearance(c.resources && std::string(c.resources) == "acroform"
                                               ? acroForm.dictValue()
                                               : nullptr,
                                           field.dictValue());
    ASSERT_TRUE(annotation.ok()) << c.field;
    const PdfObject &stream = annotation.appearanceObject();
    ASSERT_TRUE(stream.isStream());
    EXPECT_EQ(streamBytes(stream), c.content) << c.field;
    PdfObject length, bbox, subtype, resources;
    PdfDict *dict = stream.streamDict();
    EXPECT_EQ(dict->getResolved("Length", &length)->intValue(),
              static_cast<int>(c.content.size()));
    EXPECT_TRUE(dict->getResolved("Subtype", &subtype)->isNameEqual("Form"));
    ASSERT_TRUE(dict->getResolved("BBox", &bbox)->isArray());
    EXPECT_EQ(bbox.arrayCount(), 4);
    dict->getResolved("Resources", &resources);
    EXPECT_EQ(resources.isDict(), c.resources != nullptr) << c.field;
  }
  // No "DA": nothing happens.
  PdfObject field = parseObject("<< /V (x) >>");
  PdfObject annotDict = parseObject("<< /Rect [0 0 1 1] >>");
  FormAnnotation annotation(nullptr, nullptr, annotDict.dictValue());
  annotation.generateTextFieldAppearance(nullptr, field.dictValue());
  EXPECT_FALSE(annotation.ok());
}

TEST(FormAnnotation, ParentChainThatLoopsEnds) {
  // Direct dictionaries cannot loop, so the loop goes through a table.
  XrefFixture file({{1, "<< /Parent 2 0 R >>"}, {2, "<< /Parent 1 0 R >>"}});
  PdfObject field = file.load(1);
  PdfObject da = parseObject("(0 g)");
  field.dictAdd(memDupString("DA"), &da);
  PdfObject annotDict = parseObject("<< /Rect [0 0 1 1] >>");
  FormAnnotation annotation(file.xref(), nullptr, annotDict.dictValue());
  annotation.generateTextFieldAppearance(nullptr, field.dictValue());
  ASSERT_TRUE(annotation.ok());
  PdfObject resources;
  EXPECT_TRUE(annotation.appearanceObject().streamDict()->getResolved("Resources", &resources)
                  ->isNull());
}

// Which widgets get an appearance drawn from their field: text and choice fields with a value
// and no appearance that resolves to a stream, and every text and choice field when the form's
// NeedAppearances is true; buttons, signatures, hidden widgets and other annotations never.
TEST(FormAnnotation, FieldsWhoseValuesAreDrawn) {
  struct Case {
    const char *annotation;
    const char *acroForm; // or null
    bool drawn;
    bool ok;
  } cases[] = {
      {"<< /Subtype /Widget /FT /Tx /V (Tomasz) /Rect [0 0 100 20] >>", nullptr, true, true},
      {"<< /Subtype /Widget /FT /Ch /V [(a) (b)] /Rect [0 0 100 20] >>", nullptr, true, true},
      // The value and type of the parent fields.
      {"<< /Subtype /Widget /Parent << /FT /Tx /V (x) >> /Rect [0 0 100 20] >>", nullptr, true,
       true},
      {"<< /Subtype /Widget /Parent << /Parent << /FT /Ch /V (x) >> >> >>", nullptr, true, true},
      // An appearance that does not resolve to a stream is no appearance.
      {"<< /Subtype /Widget /FT /Tx /V (x) /AP << /N 12 0 R >> >>", nullptr, true, true},
      // Without a value there is nothing to draw; the appearance stays.
      {"<< /Subtype /Widget /FT /Tx /V () /Rect [0 0 100 20] >>", nullptr, false, false},
      {"<< /Subtype /Widget /FT /Tx /AP << /N 12 0 R >> >>", nullptr, false, true},
      {"<< /Subtype /Widget /FT /Tx /V (x) >>", "<< /NeedAppearances false >>", true, true},
      // NeedAppearances: every text and choice field, with a value or not.
      {"<< /Subtype /Widget /FT /Tx >>", "<< /NeedAppearances true >>", true, true},
      {"<< /Subtype /Widget /FT /Ch /AP << /N 12 0 R >> >>", "<< /NeedAppearances true >>", true,
       true},
      {"<< /Subtype /Widget /FT /Tx >>", "<< /NeedAppearances (true) >>", false, false},
      // Buttons and signatures keep their own appearances.
      {"<< /Subtype /Widget /FT /Btn /V /Yes /AS /Yes /AP << /N << /Yes 12 0 R >> >> >>",
       "<< /NeedAppearances true >>", false, true},
      {"<< /Subtype /Widget /FT /Btn /V /Yes >>", "<< /NeedAppearances true >>", false, false},
      {"<< /Subtype /Widget /FT /Sig /V (x) >>", "<< /NeedAppearances true >>", false, false},
      {"<< /Subtype /Widget /V (x) >>", "<< /NeedAppearances true >>", false, false},
      {"<< /Subtype /FreeText /FT /Tx /V (x) >>", "<< /NeedAppearances true >>", false, false},
      {"<< /Subtype /Widget /F 2 /FT /Tx /V (x) >>", "<< /NeedAppearances true >>", false, false},
  };
  for (const Case &c : cases) {
    PdfObject dict = parseObject(c.annotation);
    PdfObject acroForm;
    if (c.acroForm) {
      acroForm = parseObject(c.acroForm);
    }
    FormAnnotation annotation(nullptr, c.acroForm ? acroForm.dictValue() : nullptr,
                              dict.dictValue());
    EXPECT_EQ(annotation.fieldToDraw() != nullptr, c.drawn) << c.annotation;
    EXPECT_EQ(annotation.ok(), c.ok) << c.annotation;
  }
}
