<?xml version="1.0" encoding="UTF-8"?>
<!-- A stylesheet that does what the data tells it: reads the documents that
     its href attributes name, and writes a file when it holds a <write>.
     The library lets it read only under its folders, and write nothing. -->
<xsl:stylesheet version="1.1" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:exsl="http://exslt.org/common" extension-element-prefixes="exsl">
  <xsl:output method="xml" encoding="UTF-8"/>
  <xsl:template match="/">
    <read>
      <xsl:for-each select="//@href">
        <xsl:copy-of select="document(string(.))"/>
      </xsl:for-each>
    </read>
    <xsl:if test="//write">
      <exsl:document href="written.txt">written</exsl:document>
      <xsl:document href="written.txt">written</xsl:document>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
