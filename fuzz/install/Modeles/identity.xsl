<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8"/>
  <xsl:param name="mode" select="'Client'"/>
  <xsl:template name="infos">
    <XML_InfosGenerales>
      <application>fuzz</application>
      <formatSortie>1</formatSortie>
      <typeFichier>1</typeFichier>
      <version>1</version>
    </XML_InfosGenerales>
  </xsl:template>
  <xsl:template match="@*|node()">
    <xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>
  </xsl:template>
</xsl:stylesheet>
