<?xml version="1.0" encoding="UTF-8"?>
<!-- Site survey (type 10, version 1.0) as plain text: output format 2. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:param name="mode" select="'Client'"/>

  <orv:infos xmlns:orv="urn:orvane:template">
    <XML_InfosGenerales>
      <application>Orvane demo</application>
      <formatSortie>2</formatSortie>
      <typeFichier>10</typeFichier>
      <version>1</version>
    </XML_InfosGenerales>
  </orv:infos>

  <xsl:template match="/Survey">
    <xsl:value-of select="Title"/>
    <xsl:text>&#10;</xsl:text>
    <xsl:value-of select="Site/@name"/>
    <xsl:text> (</xsl:text><xsl:value-of select="Site/@date"/><xsl:text>)&#10;&#10;</xsl:text>
    <xsl:for-each select="Room[Note]">
      <xsl:text>- </xsl:text><xsl:value-of select="@name"/><xsl:text>: </xsl:text>
      <xsl:value-of select="@condition"/>
      <xsl:if test="$mode = 'Expert'">
        <xsl:text> (</xsl:text><xsl:value-of select="@area"/><xsl:text> m²) </xsl:text><xsl:value-of select="Note"/>
      </xsl:if>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
