<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:str="http://exslt.org/strings" extension-element-prefixes="str">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:param name="mode" select="'Client'"/>
  <xsl:template name="infos">
    <XML_InfosGenerales>
      <application>fuzz</application>
      <formatSortie>1</formatSortie>
      <typeFichier>2</typeFichier>
      <version>2.0</version>
    </XML_InfosGenerales>
  </xsl:template>
  <xsl:template match="/">
    <xsl:value-of select="$mode"/>
    <xsl:text>&#10;</xsl:text>
    <xsl:for-each select="//text()">
      <xsl:value-of select="normalize-space(.)"/>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
